// Photo print jobs: margins, printing a picture posted as a data URL.
#pragma once

#include "web/http/json_writer.h"
#include "web/http/service.h"

namespace web {

// {"width": left offset, "height": top offset} of the default printer, in
// millimetres. Throws when there is no default printer.
Json get_margin(const Service& svc);

}  // namespace web
