// Whether a new job prints at once or waits for the owner's confirmation.
#pragma once

#include "shop/shop.h"
#include "store/database.h"

namespace shop {

store::PrintMode print_mode(const Shop& shop);
void set_print_mode(const Shop& shop, store::PrintMode mode);

}  // namespace shop
