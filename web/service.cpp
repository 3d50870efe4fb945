#include "web/service.h"

#include "store/database.h"

namespace web {

std::filesystem::path Service::database() const { return root / store::DATABASE; }

void Service::addLine(const std::string& text) const {
  if (events) events->addLine(text);
}

}  // namespace web
