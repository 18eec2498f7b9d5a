// time_server [--host ADDRESS] [--port N]: answers every GET with the UTC date and time in the
// form the game's daily reward reads from an endpoint of one's own (the game's default is a
// well-known host's Date header instead). Serves loopback only unless told otherwise.
#include <CLI/CLI.hpp>
#include <csignal>
#include <iostream>

#include "tools/time_server/time_service.h"

int main(int argc, char** argv) {
    CLI::App app{"Answers GET requests with the UTC date and time, YYYY-MM-DD/HH:MM:SS.",
                 "time_server"};
    std::string host = "127.0.0.1";
    int port = 8080;
    app.add_option("--host", host, "Address to listen on")->capture_default_str();
    app.add_option("--port", port, "Port to listen on (0: any free port)")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    // The server's threads inherit a blocked mask; this thread takes the stop signals in turn.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    gh::TimeService service;
    const int bound = service.start(host, port);
    if (bound < 0) {
        std::cerr << "time_server: cannot listen on " << host << ":" << port << "\n";
        return 1;
    }
    const std::string url = "http://" + host + ":" + std::to_string(bound) + "/";
    std::cout << "time_server: serving " << url << "\n"
              << "time_server: the game asks it when started with --time-url " << url
              << " or given \"time_url\" in settings.json" << std::endl;
    int signal = 0;
    sigwait(&stop_signals, &signal);
    service.stop();
    return 0;
}
