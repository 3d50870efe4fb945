// standin --data DIR [--http-port N] [--https-port N] [--cert F --key F]
//         [--blt-key K]
// Port 0 picks a free one. The first line on standard output, once both
// servers accept connections, is "standin http=<port> https=<port>".
#include <CLI/CLI.hpp>
#include <csignal>
#include <iostream>
#include <thread>

#include "standin.h"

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
  CLI11_PARSE(app, argc, argv);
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
  standin::Site http_site(http, "http", ctx), https_site(https, "https", ctx);
  for (standin::Site* site : {&http_site, &https_site}) standin::add_control(*site);
  // Services add themselves here. The content store's picture route takes
  // every POST path on plain http, so it comes last: routes are tried in
  // the order they were added.
  standin::add_content_store(http_site, https_site);

  auto bind = [](httplib::Server& s, int port) {
    return port == 0 ? s.bind_to_any_port("127.0.0.1") : (s.bind_to_port("127.0.0.1", port) ? port : -1);
  };
  http_port = bind(http, http_port);
  https_port = bind(https, https_port);
  if (http_port < 0 || https_port < 0) {
    std::cerr << "standin: cannot bind the ports\n";
    return 1;
  }
  std::thread https_thread([&] { https.listen_after_bind(); });
  std::cout << "standin http=" << http_port << " https=" << https_port << std::endl;
  http.listen_after_bind();
  ctx.stopping = true;
  https.stop();
  https_thread.join();
  return 0;
}
