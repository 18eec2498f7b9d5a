#include <iostream>

#include "app/game_app.h"

int main(int argc, char** argv) {
    AppOptions options;
    if (auto code = parse_command_line(argc, argv, options, std::cout, std::cerr)) return *code;
    try {
        GameApp app(options);
        return app.run(std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "grindhall: " << e.what() << "\n";
        return 1;
    }
}
