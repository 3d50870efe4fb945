// Sample data of the stand-in services, for the demo and the browser tests:
// a small catalogue whose models have generated outlines (rounded phone
// shapes with camera holes, some encrypted as .blt), and a few pictures.
#pragma once

#include <filesystem>
#include <string>

namespace standin {

// Writes catalogue.json, images.json, model/*, pictures/* and photo.png (a
// picture for an upload from the phone) into `data`. `blt_key` (8
// characters) encrypts the .blt cut files.
void make_demo_data(const std::filesystem::path& data, const std::string& blt_key);

// The cut file of a rounded phone shape of `width` × `height` mm with a
// camera module and a flash hole, in plotter units of 1/40 mm.
std::string phone_outline(double width, double height, double corner);

}  // namespace standin
