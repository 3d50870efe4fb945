// standin: the outside services on loopback, for the demo and the tests.
//   standin demo DIR --blt-key KEY     writes sample data into DIR
//   standin serve DIR                  serves it on one loopback port: https
//                                      (catalogue, cut files) and http (image
//                                      list, pictures)
#include <httplib.h>

#include <CLI/CLI.hpp>
#include <fstream>
#include <iostream>
#include <thread>

#include "tools/standin/catalogue.h"
#include "tools/standin/demo_data.h"
#include "tools/standin/mux.h"

namespace {

int serve(const std::filesystem::path& data, int port, const std::string& port_file) {
  httplib::SSLServer secure((data / "cert.pem").c_str(), (data / "key.pem").c_str());
  httplib::Server plain;
  if (!secure.is_valid()) {
    std::cerr << "standin: no usable cert.pem/key.pem in " << data << "\n";
    return 1;
  }
  standin::add_catalogue_routes(secure, data);
  standin::add_store_route(secure, data, "/model/");
  standin::add_image_list_route(plain, data);
  standin::add_store_route(plain, data, "/pictures/");

  // Loopback only: nothing here is meant for the network.
  int s = secure.bind_to_any_port("127.0.0.1");
  int p = plain.bind_to_any_port("127.0.0.1");
  int bound = 0;
  int mux = standin::mux_bind(port, bound);
  if (s <= 0 || p <= 0 || mux < 0) {
    std::cerr << "standin: cannot bind the ports\n";
    return 1;
  }
  std::string ports = "port=" + std::to_string(bound);
  if (!port_file.empty()) {
    std::ofstream tmp(port_file + ".tmp");
    tmp << ports << "\n";
    tmp.close();
    std::filesystem::rename(port_file + ".tmp", port_file);
  }
  std::cout << ports << std::endl;
  std::thread t([&] { plain.listen_after_bind(); });
  std::thread u([&] { secure.listen_after_bind(); });
  standin::mux_serve(mux, s, p);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"Stand-in outside services (catalogue, image list, content store)"};
  cli.require_subcommand(1);
  std::string folder, key, port_file;
  int port = 0;
  auto* demo = cli.add_subcommand("demo", "write sample data into a folder");
  demo->add_option("folder", folder)->required();
  demo->add_option("--blt-key", key, "8 characters that encrypt the .blt cut files")->required();
  auto* run = cli.add_subcommand("serve", "serve a data folder on loopback");
  run->add_option("folder", folder)->required()->check(CLI::ExistingDirectory);
  run->add_option("--port", port, "the one port for https and http; 0 picks a free one");
  run->add_option("--port-file", port_file, "where to write the ports once they listen");
  CLI11_PARSE(cli, argc, argv);
  try {
    if (*demo) {
      standin::make_demo_data(folder, key);
      return 0;
    }
    return serve(folder, port, port_file);
  } catch (const std::exception& e) {
    std::cerr << "standin: " << e.what() << "\n";
    return 1;
  }
}
