// SPDX-License-Identifier: MIT
// Runs a program's main on a command line read from a file, one word a line
// (an empty line is an empty word), for the fuzzer.  Built once a program:
// PROGRAM is its name and PROGRAM_SOURCE its file; SHORT_DELAYS and
// TERM_AT_FIRST_POLL pick what the run needs.
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>

#include <SDL.h>

#include <string>
#include <vector>

// The program's file is compiled in whole; its main is renamed out of the way.
#define main ProgramMain
#include PROGRAM_SOURCE
#undef main

#ifdef SHORT_DELAYS
// A fuzzed "-sleep 2000000000" would only wait: keep every wait short.
extern "C" void SDL_Delay(Uint32 milliseconds)
{
	static auto real = (void (*)(Uint32))dlsym(RTLD_NEXT, "SDL_Delay");
	real(milliseconds < 20 ? milliseconds : 20);
}
#endif

#ifdef TERM_AT_FIRST_POLL
// A run that reaches the event loop ends there at once, as on Ctrl-C.
extern "C" int SDL_PollEvent(SDL_Event *event)
{
	static auto real = (int (*)(SDL_Event *))dlsym(RTLD_NEXT, "SDL_PollEvent");
	static bool raised;
	if (!raised) {
		raised = true;
		raise(SIGTERM);
	}
	return real(event);
}
#endif

int main(int argc, char *argv[])
{
	FILE *input = argc > 1 ? fopen(argv[1], "rb") : stdin;
	if (input == NULL) {
		perror(argv[1]);
		return 99;
	}
	std::string text;
	char chunk[4096];
	size_t n;
	while ((n = fread(chunk, 1, sizeof(chunk), input)) > 0)
		text.append(chunk, n);

	std::vector<std::string> words;
	size_t start = 0;
	while (start < text.size()) {
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		words.push_back(text.substr(start, end - start));
		start = end + 1;
	}
	std::vector<char *> args;
	args.push_back(const_cast<char *>(PROGRAM));
	for (auto &word : words)
		args.push_back(word.data());
	args.push_back(NULL);
	return ProgramMain((int)args.size() - 1, args.data());
}
