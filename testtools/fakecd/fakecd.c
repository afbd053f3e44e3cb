/* SPDX-License-Identifier: MIT */
/*
 * fakecd: virtual CD-ROM drives for the classic SDL 1.2 library on Linux.
 *
 * Preloaded (LD_PRELOAD), it answers the library's stat, open, ioctl and
 * close calls as the kernel would for CD-ROM drives holding the discs below,
 * so that every call goes through the library's own CD-ROM code.
 *
 * FAKECD_DRIVES  drives separated by ';'; drive N (from 0) is the block
 *                device /dev/fakecdN.  Point the library at them with
 *                SDL_CDROM=/dev/fakecd0:/dev/fakecd1:...
 *     drive  = { quirk " " } disc
 *     disc   = "empty" | [first "/"] track { "," track }
 *     track  = frames [ "d" ]       length in frames (75 a second); d: data
 *     first  = number of the first track (default 1)
 *   e.g. "4499,4500,300d" or "3/75,1" or "empty" or "locked 4500".
 *   The first track starts at 00:02:00, as on a real disc.
 *   A quirk is what a real drive was seen to do where this one does not:
 *     locked     the tray is locked while a disc is in (as udev's
 *                cdrom_id --lock-media locks it): CDROMEJECT answers 2,
 *                the kernel's answer when the drive prevents the medium's
 *                removal, and nothing changes
 *     leadout6   the lead-out's table entry after a data track has the
 *                control bits 0x6 (QEMU's SCSI drive), not 0
 *     nosubchnl  CDROMSUBCHNL fails with EOPNOTSUPP, from the first open
 *                on (QEMU's IDE drive)
 *     stophere   stopped, the sub-channel answers CDROM_AUDIO_NO_STATUS at
 *                the last position it gave (CDEmu), not at track 1
 *     stopzero   stopped, and also with no disc, the sub-channel answer is
 *                all zeros: CDROM_AUDIO_INVALID at 00:00:00 (QEMU's SCSI
 *                drive)
 *
 * FAKECD_FAIL    ioctl=errno { "," ioctl=errno }: that ioctl fails with that
 *                errno (a name such as EIO, or a number) on every drive once
 *                the drive is open for use, that is from its second open on
 *                (the library probes each drive once at start-up; a drive
 *                that refuses its probe is the quirk nosubchnl).
 *   ioctls: CDROMSUBCHNL CDROMREADTOCHDR CDROMREADTOCENTRY CDROMPLAYMSF
 *           CDROMPAUSE CDROMRESUME CDROMSTOP CDROMEJECT
 *
 * Every other character or block device is hidden (stat fails with ENOENT),
 * so the library's own scan of /dev and the mount tables finds nothing: with
 * no FAKECD_DRIVES there is certainly no drive.
 *
 * FAKECD_CLOCK  "virtual" (the default) or "real".  On the virtual clock
 *                time passes only while the program sleeps: SDL_Delay moves
 *                the clock on by exactly the milliseconds asked for and
 *                returns at once, so that every position is exact and a run
 *                takes no wall time.  On the real clock the drives follow
 *                the system's clock and SDL_Delay really waits, for runs
 *                that must be interrupted in a sleep.
 *
 * A play moves on at 75 frames a second; pause, resume, stop and eject act
 * as on a drive; an ejected tray stays empty.  An empty tray answers
 * ENOMEDIUM (but for stopzero's sub-channel); a play of an empty range
 * does nothing, one outside the disc fails with EIO.  A fixture it cannot
 * read ends the program (status 99).
 */
#define _GNU_SOURCE
/* An interposer defines both stat and stat64: neither may be renamed. */
#undef _FILE_OFFSET_BITS
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#define MAX_DRIVES	32	/* more than the classic library takes (16) */
#define MAX_TRACKS	99
#define MAX_FDS		64
#define PREGAP		150	/* 00:02:00, where a disc's first track starts */
/* The kernel's answer to CDROMEJECT when the drive keeps its tray locked. */
#define EJECT_PREVENTED	2
/* The lead-out's control bits after a data track, on QEMU's drive. */
#define LEADOUT_CTRL	0x6

enum audio { STOPPED, PLAYING, PAUSED, COMPLETED };

enum quirk {
	LOCKED = 1 << 0,
	LEADOUT6 = 1 << 1,
	NOSUBCHNL = 1 << 2,
	STOPHERE = 1 << 3,
	STOPZERO = 1 << 4,
};

static const struct {
	const char *word;
	enum quirk quirk;
} quirkwords[] = {
	{ "locked", LOCKED },
	{ "leadout6", LEADOUT6 },
	{ "nosubchnl", NOSUBCHNL },
	{ "stophere", STOPHERE },
	{ "stopzero", STOPZERO },
};

struct drive {
	int quirks;			/* of enum quirk */
	int empty;
	int first;			/* number of the first track */
	int ntracks;
	int length[MAX_TRACKS];
	int data[MAX_TRACKS];
	int opens;
	enum audio audio;
	int pos;			/* frame where the play last started or halted */
	int lastread;			/* frame of the last sub-channel answer */
	int end;			/* frame where the play ends */
	long long started;		/* ms on the clock when play last started */
};

static struct drive drives[MAX_DRIVES];
static int ndrives = -1;		/* -1 until the fixture is read */
static int realclock = -1;		/* -1 until FAKECD_CLOCK is read */
static long long virtualms;		/* the virtual clock */
static int fddrive[MAX_FDS];		/* drive + 1 for each of our fds, else 0 */

static const struct {
	const char *name;
	unsigned long request;
} ioctls[] = {
	{ "CDROMSUBCHNL", CDROMSUBCHNL },
	{ "CDROMREADTOCHDR", CDROMREADTOCHDR },
	{ "CDROMREADTOCENTRY", CDROMREADTOCENTRY },
	{ "CDROMPLAYMSF", CDROMPLAYMSF },
	{ "CDROMPAUSE", CDROMPAUSE },
	{ "CDROMRESUME", CDROMRESUME },
	{ "CDROMSTOP", CDROMSTOP },
	{ "CDROMEJECT", CDROMEJECT },
};

static const struct {
	const char *name;
	int value;
} errnos[] = {
	{ "EIO", EIO }, { "EINVAL", EINVAL }, { "ENOMEDIUM", ENOMEDIUM },
	{ "ENOENT", ENOENT }, { "ENXIO", ENXIO }, { "EBUSY", EBUSY },
	{ "EPERM", EPERM }, { "EACCES", EACCES }, { "ENOSYS", ENOSYS },
	{ "ENOTTY", ENOTTY },
};

static void Die(const char *what, const char *text)
{
	fprintf(stderr, "fakecd: bad %s: %s\n", what, text);
	exit(99);
}

/* Takes the quirk words off the front of TEXT; returns the disc after them. */
static char *ParseQuirks(struct drive *d, char *text)
{
	char *space;
	size_t i;

	while ((space = strchr(text, ' ')) != NULL) {
		*space = '\0';
		for (i = 0; i < sizeof(quirkwords) / sizeof(quirkwords[0]); i++)
			if (strcmp(text, quirkwords[i].word) == 0)
				break;
		if (i == sizeof(quirkwords) / sizeof(quirkwords[0]))
			Die("quirk", text);
		d->quirks |= quirkwords[i].quirk;
		text = space + 1;
	}
	return text;
}

static void ParseDisc(struct drive *d, char *text)
{
	char *slash, *word, *end;

	text = ParseQuirks(d, text);
	d->first = 1;
	d->lastread = PREGAP;
	if (strcmp(text, "empty") == 0) {
		d->empty = 1;
		return;
	}
	if ((slash = strchr(text, '/')) != NULL) {
		d->first = (int)strtol(text, &end, 10);
		if (end != slash || d->first < 1 || d->first > MAX_TRACKS)
			Die("first track", text);
		text = slash + 1;
	}
	for (word = strtok(text, ","); word != NULL; word = strtok(NULL, ",")) {
		if (d->ntracks == MAX_TRACKS || d->first + d->ntracks > MAX_TRACKS)
			Die("disc", "too many tracks");
		d->length[d->ntracks] = (int)strtol(word, &end, 10);
		d->data[d->ntracks] = *end == 'd';
		if (end == word || d->length[d->ntracks] < 0 ||
		    strcmp(end, d->data[d->ntracks] ? "d" : "") != 0)
			Die("track", word);
		d->ntracks++;
	}
	if (d->ntracks == 0)
		Die("disc", "no tracks");
}

static void LoadFixture(void)
{
	const char *env = getenv("FAKECD_DRIVES");
	char *copy, *disc, *next;

	ndrives = 0;
	if (env == NULL || *env == '\0')
		return;
	copy = strdup(env);
	for (disc = copy; disc != NULL; disc = next) {
		if ((next = strchr(disc, ';')) != NULL)
			*next++ = '\0';
		if (ndrives == MAX_DRIVES)
			Die("FAKECD_DRIVES", "too many drives");
		ParseDisc(&drives[ndrives++], disc);
	}
	free(copy);
}

static int DriveOfPath(const char *path)
{
	char *end;
	long n;

	if (ndrives < 0)
		LoadFixture();
	if (path == NULL || strncmp(path, "/dev/fakecd", 11) != 0)
		return -1;
	n = strtol(path + 11, &end, 10);
	if (end == path + 11 || *end != '\0' || n < 0 || n >= ndrives)
		return -1;
	return (int)n;
}

static struct drive *DriveOfFd(int fd)
{
	if (fd < 0 || fd >= MAX_FDS || fddrive[fd] == 0)
		return NULL;
	return &drives[fddrive[fd] - 1];
}

static int ErrorNumber(const char *text)
{
	char *end;
	size_t i;

	for (i = 0; i < sizeof(errnos) / sizeof(errnos[0]); i++)
		if (strcmp(text, errnos[i].name) == 0)
			return errnos[i].value;
	i = strtoul(text, &end, 10);
	if (end == text || *end != '\0' || i == 0)
		Die("errno", text);
	return (int)i;
}

/* The errno FAKECD_FAIL gives for this ioctl, or 0. */
static int InjectedError(unsigned long request)
{
	const char *env = getenv("FAKECD_FAIL");
	char *copy, *item, *eq;
	int found = 0;
	size_t i;

	if (env == NULL || *env == '\0')
		return 0;
	copy = strdup(env);
	for (item = strtok(copy, ","); item != NULL; item = strtok(NULL, ",")) {
		if ((eq = strchr(item, '=')) == NULL)
			Die("FAKECD_FAIL", item);
		*eq = '\0';
		for (i = 0; i < sizeof(ioctls) / sizeof(ioctls[0]); i++)
			if (strcmp(item, ioctls[i].name) == 0)
				break;
		if (i == sizeof(ioctls) / sizeof(ioctls[0]))
			Die("ioctl name", item);
		if (ioctls[i].request == request && found == 0)
			found = ErrorNumber(eq + 1);
	}
	free(copy);
	return found;
}

static int OnRealClock(void)
{
	const char *env;

	if (realclock < 0) {
		env = getenv("FAKECD_CLOCK");
		if (env == NULL || *env == '\0' || strcmp(env, "virtual") == 0)
			realclock = 0;
		else if (strcmp(env, "real") == 0)
			realclock = 1;
		else
			Die("FAKECD_CLOCK", env);
	}
	return realclock;
}

static long long NowMs(void)
{
	struct timespec ts;

	if (!OnRealClock())
		return virtualms;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000L;
}

static int Leadout(const struct drive *d)
{
	int frames = PREGAP;

	for (int i = 0; i < d->ntracks; i++)
		frames += d->length[i];
	return frames;
}

static int TrackStart(const struct drive *d, int index)
{
	int frames = PREGAP;

	for (int i = 0; i < index; i++)
		frames += d->length[i];
	return frames;
}

/* The frame a running play has reached by now, at most its end. */
static int Position(const struct drive *d)
{
	long long frames;

	if (d->audio != PLAYING)
		return d->pos;
	frames = (NowMs() - d->started) * 75 / 1000;
	return frames < d->end - d->pos ? d->pos + (int)frames : d->end;
}

/* A play that has run out completes. */
static void Advance(struct drive *d)
{
	if (d->audio == PLAYING && Position(d) >= d->end) {
		d->pos = d->end;
		d->audio = COMPLETED;
	}
}

static void ToMsf(int frames, struct cdrom_msf0 *msf)
{
	msf->minute = frames / (60 * 75);
	msf->second = frames / 75 % 60;
	msf->frame = frames % 75;
}

static void PutAddr(int frames, unsigned char format, union cdrom_addr *addr)
{
	if (format == CDROM_MSF)
		ToMsf(frames, &addr->msf);
	else
		addr->lba = frames - PREGAP;
}

static int Subchannel(struct drive *d, struct cdrom_subchnl *sc)
{
	static const unsigned char status[] = {
		[STOPPED] = CDROM_AUDIO_NO_STATUS,
		[PLAYING] = CDROM_AUDIO_PLAY,
		[PAUSED] = CDROM_AUDIO_PAUSED,
		[COMPLETED] = CDROM_AUDIO_COMPLETED,
	};
	unsigned char format = sc->cdsc_format;
	int i, pos;

	if (d->quirks & NOSUBCHNL) {
		errno = EOPNOTSUPP;
		return -1;
	}
	Advance(d);
	if (d->audio == STOPPED && (d->quirks & STOPZERO)) {
		memset(sc, 0, sizeof(*sc));
		sc->cdsc_format = format;
		sc->cdsc_audiostatus = CDROM_AUDIO_INVALID;
		return 0;
	}
	if (d->empty) {
		errno = ENOMEDIUM;
		return -1;
	}
	if (d->audio != STOPPED)
		pos = Position(d);
	else
		pos = d->quirks & STOPHERE ? d->lastread : PREGAP;
	d->lastread = pos;
	for (i = 0; i + 1 < d->ntracks && TrackStart(d, i + 1) <= pos; i++)
		;
	sc->cdsc_audiostatus = status[d->audio];
	sc->cdsc_adr = 1;
	sc->cdsc_ctrl = d->data[i] ? CDROM_DATA_TRACK : 0;
	sc->cdsc_trk = pos >= Leadout(d) ? CDROM_LEADOUT : d->first + i;
	sc->cdsc_ind = 1;
	PutAddr(pos, sc->cdsc_format, &sc->cdsc_absaddr);
	if (sc->cdsc_format == CDROM_MSF)
		ToMsf(pos - TrackStart(d, i), &sc->cdsc_reladdr.msf);
	else
		sc->cdsc_reladdr.lba = pos - TrackStart(d, i);
	return 0;
}

static int TocEntry(struct drive *d, struct cdrom_tocentry *te)
{
	int i;

	if (te->cdte_track == CDROM_LEADOUT) {
		i = d->ntracks;
	} else {
		i = te->cdte_track - d->first;
		if (i < 0 || i >= d->ntracks) {
			errno = EINVAL;
			return -1;
		}
	}
	te->cdte_adr = 1;
	te->cdte_ctrl = i < d->ntracks && d->data[i] ? CDROM_DATA_TRACK : 0;
	if (i == d->ntracks && (d->quirks & LEADOUT6) && d->data[i - 1])
		te->cdte_ctrl = LEADOUT_CTRL;
	te->cdte_datamode = 0;
	PutAddr(TrackStart(d, i), te->cdte_format, &te->cdte_addr);
	return 0;
}

static int Play(struct drive *d, const struct cdrom_msf *m)
{
	int start = (m->cdmsf_min0 * 60 + m->cdmsf_sec0) * 75 + m->cdmsf_frame0;
	int end = (m->cdmsf_min1 * 60 + m->cdmsf_sec1) * 75 + m->cdmsf_frame1;

	/* As a drive does: an empty range plays nothing, a bad one fails. */
	if (start == end)
		return 0;
	if (start < PREGAP || start > end || end > Leadout(d)) {
		errno = EIO;
		return -1;
	}
	d->audio = PLAYING;
	d->pos = start;
	d->end = end;
	d->started = NowMs();
	return 0;
}

static int DriveIoctl(struct drive *d, unsigned long request, void *arg)
{
	int err;

	if (d->opens > 1 && (err = InjectedError(request)) != 0) {
		errno = err;
		return -1;
	}
	if (request == CDROMEJECT) {
		if (!d->empty && (d->quirks & LOCKED))
			return EJECT_PREVENTED;
		d->empty = 1;
		d->audio = STOPPED;
		return 0;
	}
	if (request == CDROMSUBCHNL)
		return Subchannel(d, arg);
	if (d->empty) {
		errno = ENOMEDIUM;
		return -1;
	}
	switch (request) {
	case CDROMREADTOCHDR:
		((struct cdrom_tochdr *)arg)->cdth_trk0 = d->first;
		((struct cdrom_tochdr *)arg)->cdth_trk1 = d->first + d->ntracks - 1;
		return 0;
	case CDROMREADTOCENTRY:
		return TocEntry(d, arg);
	case CDROMPLAYMSF:
		return Play(d, arg);
	case CDROMPAUSE:
		Advance(d);
		if (d->audio == PLAYING) {
			d->pos = Position(d);
			d->audio = PAUSED;
		}
		return 0;
	case CDROMRESUME:
		if (d->audio == PAUSED) {
			d->audio = PLAYING;
			d->started = NowMs();
		}
		return 0;
	case CDROMSTOP:
		d->audio = STOPPED;
		return 0;
	}
	errno = EINVAL;
	return -1;
}

/*
 * Our drives are block devices; every other device is hidden.  ST is a
 * struct stat or a struct stat64 of SIZE bytes, whose mode and device
 * number fields are MODE and RDEV: the two differ on 32-bit systems.
 */
static int FakeStat(int rc, const char *path, void *st, size_t size,
    mode_t *mode, dev_t *rdev)
{
	int n = DriveOfPath(path);

	if (n >= 0) {
		memset(st, 0, size);
		*mode = S_IFBLK | 0660;
		*rdev = makedev(11, n);
		return 0;
	}
	if (rc == 0 && (S_ISCHR(*mode) || S_ISBLK(*mode))) {
		errno = ENOENT;
		return -1;
	}
	return rc;
}

static void *Next(const char *name)
{
	void *fn = dlsym(RTLD_NEXT, name);

	if (fn == NULL)
		Die("symbol", name);
	return fn;
}

int stat(const char *restrict path, struct stat *restrict st)
{
	static int (*real)(const char *, struct stat *);

	if (real == NULL)
		real = Next("stat");
	return FakeStat(real(path, st), path, st, sizeof(*st),
	    &st->st_mode, &st->st_rdev);
}

int stat64(const char *restrict path, struct stat64 *restrict st)
{
	static int (*real)(const char *, struct stat64 *);

	if (real == NULL)
		real = Next("stat64");
	return FakeStat(real(path, st), path, st, sizeof(*st),
	    &st->st_mode, &st->st_rdev);
}

/* A library built against glibc before 2.33 calls these instead. */
int __xstat(int ver, const char *path, struct stat *st)
{
	static int (*real)(int, const char *, struct stat *);

	if (real == NULL)
		real = Next("__xstat");
	return FakeStat(real(ver, path, st), path, st, sizeof(*st),
	    &st->st_mode, &st->st_rdev);
}

int __xstat64(int ver, const char *path, struct stat64 *st)
{
	static int (*real)(int, const char *, struct stat64 *);

	if (real == NULL)
		real = Next("__xstat64");
	return FakeStat(real(ver, path, st), path, st, sizeof(*st),
	    &st->st_mode, &st->st_rdev);
}

static int OpenDrive(int n, const char *path, int flags, mode_t mode,
    int (*real)(const char *, int, ...))
{
	int fd;

	if (n < 0)
		return real(path, flags, mode);
	/* A real descriptor, so that the number is unique and close works. */
	fd = real("/dev/null", O_RDONLY);
	if (fd == -1)
		return -1;
	if (fd >= MAX_FDS) {
		close(fd);
		errno = EMFILE;
		return -1;
	}
	fddrive[fd] = n + 1;
	drives[n].opens++;
	return fd;
}

int open(const char *path, int flags, ...)
{
	static int (*real)(const char *, int, ...);
	mode_t mode = 0;
	va_list ap;

	if (real == NULL)
		real = Next("open");
	if (flags & (O_CREAT | O_TMPFILE)) {
		va_start(ap, flags);
		mode = va_arg(ap, mode_t);
		va_end(ap);
	}
	return OpenDrive(DriveOfPath(path), path, flags, mode, real);
}

int open64(const char *path, int flags, ...)
{
	static int (*real)(const char *, int, ...);
	mode_t mode = 0;
	va_list ap;

	if (real == NULL)
		real = Next("open64");
	if (flags & (O_CREAT | O_TMPFILE)) {
		va_start(ap, flags);
		mode = va_arg(ap, mode_t);
		va_end(ap);
	}
	return OpenDrive(DriveOfPath(path), path, flags, mode, real);
}

int ioctl(int fd, unsigned long request, ...)
{
	static int (*real)(int, unsigned long, ...);
	struct drive *d = DriveOfFd(fd);
	void *arg;
	va_list ap;

	va_start(ap, request);
	arg = va_arg(ap, void *);
	va_end(ap);
	if (d != NULL)
		return DriveIoctl(d, request, arg);
	if (real == NULL)
		real = Next("ioctl");
	return real(fd, request, arg);
}

int close(int fd)
{
	static int (*real)(int);

	if (real == NULL)
		real = Next("close");
	if (fd >= 0 && fd < MAX_FDS)
		fddrive[fd] = 0;
	return real(fd);
}

/* The program's sleep: on the virtual clock, time passes and nobody waits. */
void SDL_Delay(uint32_t ms)
{
	static void (*real)(uint32_t);

	if (!OnRealClock()) {
		virtualms += ms;
		return;
	}
	if (real == NULL)
		real = Next("SDL_Delay");
	real(ms);
}
