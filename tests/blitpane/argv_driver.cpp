// Runs blitpane's main on a command line read from a file, one word a line
// (an empty line is an empty word), for the fuzzer.  A SIGTERM is left
// pending first, so that a run that reaches the event loop ends there at
// once, as a quit request.
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

int BlitpaneMain(int argc, char *argv[]);

int main(int argc, char *argv[])
{
	FILE *input = argc > 1 ? fopen(argv[1], "rb") : stdin;
	if (input == nullptr) {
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
	args.push_back(const_cast<char *>("blitpane"));
	for (auto &word : words)
		args.push_back(word.data());
	args.push_back(nullptr);

	sigset_t term;
	sigemptyset(&term);
	sigaddset(&term, SIGTERM);
	sigprocmask(SIG_BLOCK, &term, nullptr);
	raise(SIGTERM);
	return BlitpaneMain((int)args.size() - 1, args.data());
}
