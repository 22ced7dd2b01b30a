#pragma once

namespace zelvor::cli {

// Each command takes the arguments after its name and returns the process exit status.
int RunFetch(int argc, char** argv);
int RunMatch(int argc, char** argv);
int RunCollect(int argc, char** argv);
int RunParse(int argc, char** argv);

// Each command's usage, which its --help prints and the program's own usage lists.
extern const char* const kFetchUsage;
extern const char* const kMatchUsage;
extern const char* const kCollectUsage;
extern const char* const kParseUsage;

}  // namespace zelvor::cli
