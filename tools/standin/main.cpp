// standin --data DIR [--http-port N] [--https-port N] [--cert F --key F]
//         [--blt-key K] [--demo] [--port N] [--port-file F]
// Port 0 picks a free one. The first line on standard output, once both
// servers accept connections, is "standin http=<port> https=<port>", with
// " port=<port>" added when --port asks for one port that takes both
// schemes. --demo first writes the sample data (and, without --cert and
// --key, a certificate) into the data folder.
#include <CLI/CLI.hpp>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "standin.h"
#include "tools/standin/catalogue.h"
#include "tools/standin/certificate.h"
#include "tools/standin/demo_data.h"
#include "tools/standin/mux.h"

int main(int argc, char** argv) {
  CLI::App app{"Stand-in outside services for tests and demos"};
  standin::Context ctx;
  int http_port = 0, https_port = 0;
  std::string cert, key, data;
  app.add_option("--data", data, "folder served")->required()->check(CLI::ExistingDirectory);
  app.add_option("--http-port", http_port, "plain http port (0: any free one)");
  app.add_option("--https-port", https_port, "https port (0: any free one)");
  app.add_option("--cert", cert, "server certificate (PEM)")->check(CLI::ExistingFile);
  app.add_option("--key", key, "server private key (PEM)")->check(CLI::ExistingFile);
  app.add_option("--blt-key", ctx.blt_key, "8-byte key for encrypted cut files");
  bool demo = false;
  int both_port = -1;
  std::string port_file;
  app.add_flag("--demo", demo, "write the sample data (and a certificate) into the data folder first");
  app.add_option("--port", both_port, "one more port that takes https and http alike (0: any free one)");
  app.add_option("--port-file", port_file, "write the first line of output to this file too");
  CLI11_PARSE(app, argc, argv);
  if (demo) {
    try {
      standin::make_demo_data(data, ctx.blt_key);
      if (cert.empty() && key.empty()) {
        standin::Certificate made = standin::make_certificate(data);
        cert = made.cert.string();
        key = made.key.string();
      }
    } catch (const std::exception& e) {
      std::cerr << "standin: " << e.what() << "\n";
      return 1;
    }
  }
  if (cert.empty() || key.empty()) {
    std::cerr << "standin: --cert and --key are needed for the https services\n";
    return 2;
  }
  ctx.data = data;

  httplib::Server http;
  httplib::SSLServer https(cert.c_str(), key.c_str());
  if (!https.is_valid()) {
    std::cerr << "standin: the certificate or key cannot be used\n";
    return 2;
  }
  // Answers go out at once on kept connections, as from a real server:
  // otherwise the second write of each answer waits for the client's
  // delayed acknowledgement.
  http.set_tcp_nodelay(true);
  https.set_tcp_nodelay(true);
  standin::Site http_site(http, "http", ctx), https_site(https, "https", ctx);
  for (standin::Site* site : {&http_site, &https_site}) standin::add_control(*site);
  // Services add themselves here. The content store's picture route takes
  // every POST path on plain http, so it comes last: routes are tried in
  // the order they were added.
  standin::add_catalogue(https_site);
  standin::add_image_list(http_site);
  standin::add_content_store(http_site, https_site);

  auto bind = [](httplib::Server& s, int port) {
    return port == 0 ? s.bind_to_any_port("127.0.0.1") : (s.bind_to_port("127.0.0.1", port) ? port : -1);
  };
  http_port = bind(http, http_port);
  https_port = bind(https, https_port);
  // The content store is one host name reached over https (cut files) and
  // over http (pictures); the demo needs a port that answers both.
  int mux = -1, mux_port = 0;
  if (both_port >= 0) mux = standin::mux_bind(both_port, mux_port);
  if (http_port < 0 || https_port < 0 || (both_port >= 0 && mux < 0)) {
    std::cerr << "standin: cannot bind the ports\n";
    return 1;
  }
  std::thread https_thread([&] { https.listen_after_bind(); });
  std::string ready = "standin http=" + std::to_string(http_port) + " https=" + std::to_string(https_port);
  if (mux >= 0) {
    ready += " port=" + std::to_string(mux_port);
    std::thread([=] { standin::mux_serve(mux, https_port, http_port); }).detach();
  }
  if (!port_file.empty()) {
    std::ofstream(port_file + ".tmp") << ready << "\n";
    std::filesystem::rename(port_file + ".tmp", port_file);
  }
  std::cout << ready << std::endl;
  http.listen_after_bind();
  ctx.stopping = true;
  https.stop();
  https_thread.join();
  return 0;
}
