// SPDX-License-Identifier: MIT
// trackdeck: play audio CDs from the command line through SDL 1.2.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <SDL.h>

// Why the report first failed to be written: the end says it, and by then
// the library may have changed errno.
static int reporterror;

static void KeepReportError(bool failed)
{
	if (failed && reporterror == 0)
		reporterror = errno;
}

// printf, for every line of the report.
static void Print(const char *format, ...) __attribute__((format(printf, 1, 2)));

static void Print(const char *format, ...)
{
	va_list ap;

	va_start(ap, format);
	KeepReportError(vprintf(format, ap) < 0);
	va_end(ap);
}

static void Flush(void)
{
	KeepReportError(fflush(stdout) == EOF);
}

// A report lost on the way out (a full disk, a closed pipe) is no success,
// also when only an earlier write failed.
static int CheckOutput(int code)
{
	Flush();
	if (!ferror(stdout))
		return code;
	fprintf(stderr, "Couldn't write the report: %s\n", strerror(reporterror));
	return code == 0 ? 1 : code;
}

static void ShutdownAndExit(int code)
{
	SDL_Quit();
	exit(CheckOutput(code));
}

static bool IsNumber(const char *word)
{
	return word != NULL && word[0] >= '0' && word[0] <= '9';
}

// Like atoi, but digits beyond INT_MAX read as INT_MAX instead of wrapping.
static int ReadNumber(const char *word)
{
	long value = strtol(word, NULL, 10);
	return value > INT_MAX ? INT_MAX : (int)value;
}

// The words the status and track lines print for the library's values.
static const struct Word {
	int value;
	const char *word;
} statuswords[] = {
	{ CD_ERROR, "error state" },
	{ CD_TRAYEMPTY, "tray empty" },
	{ CD_STOPPED, "stopped" },
	{ CD_PLAYING, "playing" },
	{ CD_PAUSED, "paused" },
}, tracktypewords[] = {
	{ SDL_AUDIO_TRACK, "audio" },
	{ SDL_DATA_TRACK, "data" },
};

static const char *WordFor(const Word *words, size_t n, int value)
{
	for (size_t k = 0; k < n; k++)
		if (words[k].value == value)
			return words[k].word;
	return "unknown";
}

static const char *StatusWord(int status)
{
	return WordFor(statuswords, SDL_arraysize(statuswords), status);
}

static const char *TrackTypeWord(Uint8 type)
{
	return WordFor(tracktypewords, SDL_arraysize(tracktypewords), type);
}

// The record's table holds SDL_MAX_TRACKS + 1 entries, whatever numtracks says.
static int TracksInTable(const SDL_CD *cdrom)
{
	const int size = (int)(sizeof(cdrom->track) / sizeof(cdrom->track[0]));
	return cdrom->numtracks < size ? cdrom->numtracks : size;
}

static void ReportDriveStatus(int drive, SDL_CD *cdrom)
{
	// Held as an int: a library may give a value CDstatus does not name.
	int status = SDL_CDStatus(cdrom);
	Print("Drive %d status: %s\n", drive, StatusWord(status));
	if (status < CD_PLAYING)
		return;
	// A track index outside the table names no track: leave the position out.
	if (cdrom->cur_track < 0 || cdrom->cur_track >= TracksInTable(cdrom))
		return;
	int seconds = cdrom->cur_frame / CD_FPS;
	Print("Currently playing track %d, %d:%2.2d\n",
	    cdrom->track[cdrom->cur_track].id, seconds / 60, seconds % 60);
}

static void ReportTracks(SDL_CD *cdrom)
{
	SDL_CDStatus(cdrom);
	Print("Drive tracks: %d\n", cdrom->numtracks);
	for (int i = 0; i < TracksInTable(cdrom); i++) {
		int total = (int)cdrom->track[i].length;
		int s = total / CD_FPS;
		int minutes = s / 60;
		int seconds = s % 60;
		if (total % CD_FPS > 0)
			seconds++;
		Print("\tTrack (index %d) %d: %d:%2.2d / %d [%s track]\n", i,
		    cdrom->track[i].id, minutes, seconds, total,
		    TrackTypeWord(cdrom->track[i].type));
	}
}

// One row per word: the usage text is printed from the rows, and a drive
// command is a library call and the verb of the line saying it failed.
struct Command {
	const char *word;
	const char *arguments;	// as the usage line shows them
	// Its numbers follow the word at argv[*i]; it moves *i onto the last
	// word it takes.
	void (*run)(const Command &command, SDL_CD *cdrom, char **argv, int *i);
	int (*call)(SDL_CD *cdrom);
	const char *verb;
};

static void UsageExit(const char *name, SDL_CD *cdrom);

static void Status(const Command &, SDL_CD *, char **, int *)
{
	// the status is reported once, at the end
}

static void List(const Command &, SDL_CD *cdrom, char **, int *)
{
	ReportTracks(cdrom);
}

static void Play(const Command &, SDL_CD *cdrom, char **argv, int *i)
{
	int args[4] = { 0, 0, 0, 0 };

	for (int n = 0; n < 4 && IsNumber(argv[*i + 1]); n++)
		args[n] = ReadNumber(argv[++*i]);
	if (!CD_INDRIVE(SDL_CDStatus(cdrom))) {
		fprintf(stderr, "No CD in drive!\n");
		return;
	}
	if (SDL_CDPlayTracks(cdrom, args[0], args[1], args[2], args[3]) < 0)
		fprintf(stderr, "Couldn't play tracks %d/%d for %d/%d: %s\n",
		    args[0], args[1], args[2], args[3], SDL_GetError());
}

static void Sleep(const Command &, SDL_CD *cdrom, char **argv, int *i)
{
	if (!IsNumber(argv[*i + 1]))
		UsageExit(argv[0], cdrom);
	int milliseconds = ReadNumber(argv[++*i]);
	// What was printed so far must be out should the wait be interrupted,
	// however short it is.
	Flush();
	SDL_Delay(milliseconds);
	Print("Delayed %d milliseconds\n", milliseconds);
}

static void SayFailed(const Command &command, const char *reason)
{
	fprintf(stderr, "Couldn't %s CD: %s\n", command.verb, reason);
}

// Whether the call succeeded; a failure is said.
static bool CallDrive(const Command &command, SDL_CD *cdrom)
{
	if (command.call(cdrom) < 0) {
		SayFailed(command, SDL_GetError());
		return false;
	}
	return true;
}

static void DriveCall(const Command &command, SDL_CD *cdrom, char **, int *)
{
	CallDrive(command, cdrom);
}

// A drive whose tray is locked (udev locks it while a disc is in) refuses
// with a positive answer, which the classic library takes for success.
static void Eject(const Command &command, SDL_CD *cdrom, char **, int *)
{
	if (CallDrive(command, cdrom) && CD_INDRIVE(SDL_CDStatus(cdrom)))
		SayFailed(command, "the drive kept its tray shut");
}

static const Command commands[] = {
	{ "-status", NULL, Status, NULL, NULL },
	{ "-list", NULL, List, NULL, NULL },
	{ "-play", "[first_track] [first_frame] [num_tracks] [num_frames]", Play,
	    NULL, NULL },
	{ "-pause", NULL, DriveCall, SDL_CDPause, "pause" },
	{ "-resume", NULL, DriveCall, SDL_CDResume, "resume" },
	{ "-stop", NULL, DriveCall, SDL_CDStop, "stop" },
	{ "-eject", NULL, Eject, SDL_CDEject, "eject" },
	{ "-sleep", "<milliseconds>", Sleep, NULL, NULL },
};

// Each line in one formatted write: the standard error is unbuffered.
static void ShowUsage(const char *name)
{
	fprintf(stderr, "Usage: %s [drive#] [command] [command] ...\n", name);
	fprintf(stderr, "Where 'command' is one of:\n");
	for (const Command &command : commands)
		fprintf(stderr, "\t%s%s%s\n", command.word,
		    command.arguments != NULL ? " " : "",
		    command.arguments != NULL ? command.arguments : "");
}

static void UsageExit(const char *name, SDL_CD *cdrom)
{
	ShowUsage(name);
	SDL_CDClose(cdrom);
	ShutdownAndExit(1);
}

static void RunCommand(SDL_CD *cdrom, char **argv, int *i)
{
	for (const Command &command : commands)
		if (strcmp(argv[*i], command.word) == 0) {
			command.run(command, cdrom, argv, i);
			return;
		}
	UsageExit(argv[0], cdrom);
}

// A standard descriptor left closed would be handed to the drive or the
// library's audio, and the report written there.  Read-only, so that a
// report sent to a closed standard output still fails.
static bool HoldStandardDescriptors(void)
{
	for (int fd = 0; fd <= 2; fd++)
		if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDONLY) != fd)
			return false;
	return true;
}

// The compatibility library turns SIGINT and SIGTERM into quit events as
// the drive opens, and trackdeck reads no events: both keep the action
// they had, held over the open so that none is lost into the library's.
static SDL_CD *OpenDrive(int drive)
{
	sigset_t stops, mask;
	struct sigaction interrupt, terminate;

	sigemptyset(&stops);
	sigaddset(&stops, SIGINT);
	sigaddset(&stops, SIGTERM);
	pthread_sigmask(SIG_BLOCK, &stops, &mask);
	sigaction(SIGINT, NULL, &interrupt);
	sigaction(SIGTERM, NULL, &terminate);
	SDL_CD *cdrom = SDL_CDOpen(drive);
	sigaction(SIGINT, &interrupt, NULL);
	sigaction(SIGTERM, &terminate, NULL);
	pthread_sigmask(SIG_SETMASK, &mask, NULL);
	return cdrom;
}

int main(int argc, char *argv[])
{
	if (!HoldStandardDescriptors()) {
		fprintf(stderr, "Couldn't open /dev/null: %s\n", strerror(errno));
		return 1;
	}
	if (SDL_Init(SDL_INIT_CDROM) < 0) {
		fprintf(stderr, "Couldn't initialize SDL: %s\n", SDL_GetError());
		return 1;
	}
	if (SDL_CDNumDrives() == 0) {
		Print("No CD-ROM devices detected\n");
		ShutdownAndExit(0);
	}
	Print("Drives available: %d\n", SDL_CDNumDrives());
	for (int i = 0; i < SDL_CDNumDrives(); i++)
		Print("Drive %d:  \"%s\"\n", i, SDL_CDName(i));

	int drive = 0;
	int i = argc > 0 ? 1 : 0;	// an empty argument list has no words to skip
	if (IsNumber(argv[i]))
		drive = ReadNumber(argv[i++]);
	SDL_CD *cdrom = OpenDrive(drive);
	if (cdrom == NULL) {
		fprintf(stderr, "Couldn't open drive %d: %s\n", drive, SDL_GetError());
		ShutdownAndExit(2);
	}

	for (; argv[i] != NULL; i++)
		RunCommand(cdrom, argv, &i);
	ReportDriveStatus(drive, cdrom);
	SDL_CDClose(cdrom);
	SDL_Quit();
	return CheckOutput(0);
}
