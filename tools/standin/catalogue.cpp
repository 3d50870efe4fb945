/*
 * Answers each list request by parsing the catalogue tree and walking it from category to brand,
 * series and model. The route's last word picks the level, the form fields pick the parents by id,
 * and the children found are copied without their own children. A parent that is not found gives
 * code 0 with an empty list, not an error.
 */
#include "tools/standin/catalogue.h"

#include "web/http/files.h"
#include "web/http/json_writer.h"

namespace standin {

namespace {

using web::Json;

// The JSON answers are labelled as HTML, so a client cannot recognise them by content type.
const char* TEXT = "text/html; charset=utf-8";

// The node's item as a list shows it: everything but its children.
Json item_of(const Json& node, const char* children) {
  Json item = node;
  item.erase(children);
  return item;
}

// Compares the id's JSON text with the form value: the number 11 matches "11", while a string id
// would keep its quotes and not match. The pointer returned points into the list and lives no
// longer than the parsed tree.
const Json* find_child(const Json& list, const std::string& id) {
  if (!list.is_array()) return nullptr;
  for (const auto& node : list)
    if (node.contains("id") && node["id"].dump() == id) return &node;
  return nullptr;
}

Json answer(const Json* list, const char* children) {
  Json data = Json::array();
  if (list && list->is_array())
    for (const auto& node : *list) data.push_back(item_of(node, children));
  return {{"code", 0}, {"data", data}};
}

Json list_of(const Json& tree, const std::string& list, const httplib::Request& req) {
  const Json* categories = tree.contains("categories") ? &tree["categories"] : nullptr;
  if (list == "category") return answer(categories, "brands");
  if (!categories) return answer(nullptr, "");
  if (list == "brand") {
    const Json* c = find_child(*categories, req.get_param_value("category_id"));
    return answer(c ? &(*c)["brands"] : nullptr, "series");
  }
  // The brand is looked up only inside the given category, so a brand id paired with another
  // category's id gives an empty list.
  if (list == "series") {
    const Json* c = find_child(*categories, req.get_param_value("category_id"));
    const Json* b = c ? find_child((*c)["brands"], req.get_param_value("brand_id")) : nullptr;
    return answer(b ? &(*b)["series"] : nullptr, "models");
  }
  // A series id is unique in the whole catalogue.
  for (const auto& c : *categories)
    for (const auto& b : c["brands"])
      if (const Json* s = find_child(b["series"], req.get_param_value("series_id"))) return answer(&(*s)["models"], "");
  return answer(nullptr, "");
}

}  // namespace

void add_catalogue(Site& https) {
  Context& ctx = https.ctx;
  https.post(R"(/api/datalist/(category|brand|series|model))",
             [&ctx](const httplib::Request& req, httplib::Response& res) {
               Json tree = Json::parse(web::read_file(ctx.data / "catalogue.json"));
               res.set_content(web::to_json(list_of(tree, req.matches[1].str(), req)), TEXT);
             });
}

void add_image_list(Site& http) {
  Context& ctx = http.ctx;
  http.post("/api/img/api", [&ctx](const httplib::Request&, httplib::Response& res) {
    send_data_file(ctx, "images.json", res);
  });
}

}  // namespace standin
