// The catalogue service and the image-list service of the stand-in: they
// answer from catalogue.json and images.json in the data folder, read anew
// for every request so that a test or a demo user may edit them.
#pragma once

#include "standin.h"

namespace standin {

// POST /api/datalist/{category,brand,series,model} (https): the children of
// the node the form fields name, as {"code": 0, "data": [...]}, each item
// without its own children.
void add_catalogue(Site& https);

// POST /api/img/api (http): images.json as it is.
void add_image_list(Site& http);

}  // namespace standin
