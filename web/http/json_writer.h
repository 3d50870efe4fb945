// JSON as the pages and their callers read it: ", " and ": " separators,
// members in insertion order, every character outside ASCII as \uXXXX, and
// doubles in their shortest round-trip form with a digit after the point.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace web {

using Json = nlohmann::ordered_json;

std::string to_json(const Json& value);
// 300.0, 57.0, 0.07500000000000001, 1e+16
std::string format_double(double value);

}  // namespace web
