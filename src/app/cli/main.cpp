#include <iostream>
#include <string>

#include "commands.h"
#include "text/terminal_text.h"

namespace {

void PrintUsage(std::ostream& out) {
    out << "Zelvor贴吧用户采集器 命令行工具：zelvor-cli 命令 [选项]\n"
        << "每个命令的 --help 或 -h 只显示它的用法\n\n"
        << zelvor::cli::kCollectUsage << "\n"
        << zelvor::cli::kFetchUsage << "\n"
        << zelvor::cli::kMatchUsage << "\n"
        << zelvor::cli::kParseUsage;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc < 2 ? std::string() : argv[1];
    if (command == "--help" || command == "-h") {
        PrintUsage(std::cout);
        return 0;
    }
    if (command == "fetch") {
        return zelvor::cli::RunFetch(argc - 2, argv + 2);
    }
    if (command == "match") {
        return zelvor::cli::RunMatch(argc - 2, argv + 2);
    }
    if (command == "collect") {
        return zelvor::cli::RunCollect(argc - 2, argv + 2);
    }
    if (command == "parse") {
        return zelvor::cli::RunParse(argc - 2, argv + 2);
    }
    std::cerr << (command.empty() ? "缺少命令" : "未知命令：" + zelvor::TerminalSafe(command))
              << "\n\n";
    PrintUsage(std::cerr);
    return 2;
}
