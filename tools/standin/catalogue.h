// The catalogue service and the image-list service of the stand-in: they
// answer from catalogue.json and images.json in the data folder.
#pragma once

#include <httplib.h>

#include <filesystem>

namespace standin {

// POST /api/datalist/{category,brand,series,model}: the children of the
// node the form fields name, as {"code": 0, "data": [...]}, each item
// without its children.
void add_catalogue_routes(httplib::Server& server, const std::filesystem::path& data);

// POST /api/img/api: images.json as it is.
void add_image_list_route(httplib::Server& server, const std::filesystem::path& data);

// GET (or POST) of a path under the data folder: the content store. Only
// paths below `prefix` ("/model/", "/pictures/") are served.
void add_store_route(httplib::Server& server, const std::filesystem::path& data, const std::string& prefix);

}  // namespace standin
