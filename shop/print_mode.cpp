/*
 * The print mode is read from and written to the database, with no copy kept here.
 */
#include "shop/print_mode.h"

namespace shop {

store::PrintMode print_mode(const Shop& shop) {
  return store::read_print_mode(shop.database());
}

void set_print_mode(const Shop& shop, store::PrintMode mode) {
  store::write_print_mode(shop.database(), mode);
}

}  // namespace shop
