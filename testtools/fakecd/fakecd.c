/* SPDX-License-Identifier: MIT */
/*
 * fakecd: virtual CD-ROM drives for the classic SDL 1.2 library on Linux.
 *
 * Preloaded (LD_PRELOAD), it answers the library's stat, open, ioctl and
 * close calls as the kernel would for CD-ROM drives holding the discs below,
 * so that every call goes through the library's own CD-ROM code.
 *
 * FAKECD_DRIVES  discs separated by ';'; drive N (from 0) is the block device
 *                /dev/fakecdN.  Point the library at them with
 *                SDL_CDROM=/dev/fakecd0:/dev/fakecd1:...
 *     disc   = "empty" | [first "/"] track { "," track }
 *     track  = frames [ "d" ]       length in frames (75 a second); d: data
 *     first  = number of the first track (default 1)
 *   e.g. "4499,4500,300d" or "3/75,1" or "empty".
 *   The first track starts at 00:02:00, as on a real disc.
 *
 * FAKECD_FAIL    ioctl=errno { "," ioctl=errno }: that ioctl fails with that
 *                errno (a name such as EIO, or a number) on every drive once
 *                the drive is open for use, that is from its second open on
 *                (the library probes each drive once at start-up).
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
 * ENOMEDIUM; a play of an empty range does nothing, one outside the disc
 * fails with EIO.  A fixture it cannot read ends the program (status 99).
 */
#define _GNU_SOURCE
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

enum audio { STOPPED, PLAYING, PAUSED, COMPLETED };

struct drive {
	int empty;
	int first;			/* number of the first track */
	int ntracks;
	int length[MAX_TRACKS];
	int data[MAX_TRACKS];
	int opens;
	enum audio audio;
	int pos;			/* frame where the play last started or halted */
	int end;			/* frame where the play ends */
	long long started;		/* ms on the clock when play last started */
};

static struct drive drives[MAX_DRIVES];
static int ndrives = -1;		/* -1 until the fixture is read */
static int real_clock = -1;		/* -1 until FAKECD_CLOCK is read */
static long long virtual_ms;		/* the virtual clock */
static int fd_drive[MAX_FDS];		/* drive + 1 for each of our fds, else 0 */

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

static void die(const char *what, const char *text)
{
	fprintf(stderr, "fakecd: bad %s: %s\n", what, text);
	exit(99);
}

static void parse_disc(struct drive *d, char *text)
{
	char *slash, *word, *end;

	d->first = 1;
	if (strcmp(text, "empty") == 0) {
		d->empty = 1;
		return;
	}
	if ((slash = strchr(text, '/')) != NULL) {
		d->first = (int)strtol(text, &end, 10);
		if (end != slash || d->first < 1 || d->first > MAX_TRACKS)
			die("first track", text);
		text = slash + 1;
	}
	for (word = strtok(text, ","); word != NULL; word = strtok(NULL, ",")) {
		if (d->ntracks == MAX_TRACKS || d->first + d->ntracks > MAX_TRACKS)
			die("disc", "too many tracks");
		d->length[d->ntracks] = (int)strtol(word, &end, 10);
		d->data[d->ntracks] = *end == 'd';
		if (end == word || d->length[d->ntracks] < 0 ||
		    strcmp(end, d->data[d->ntracks] ? "d" : "") != 0)
			die("track", word);
		d->ntracks++;
	}
	if (d->ntracks == 0)
		die("disc", "no tracks");
}

static void load_fixture(void)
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
			die("FAKECD_DRIVES", "too many drives");
		parse_disc(&drives[ndrives++], disc);
	}
	free(copy);
}

static int drive_of_path(const char *path)
{
	char *end;
	long n;

	if (ndrives < 0)
		load_fixture();
	if (path == NULL || strncmp(path, "/dev/fakecd", 11) != 0)
		return -1;
	n = strtol(path + 11, &end, 10);
	if (end == path + 11 || *end != '\0' || n < 0 || n >= ndrives)
		return -1;
	return (int)n;
}

static struct drive *drive_of_fd(int fd)
{
	if (fd < 0 || fd >= MAX_FDS || fd_drive[fd] == 0)
		return NULL;
	return &drives[fd_drive[fd] - 1];
}

static int error_number(const char *text)
{
	char *end;
	size_t i;

	for (i = 0; i < sizeof(errnos) / sizeof(errnos[0]); i++)
		if (strcmp(text, errnos[i].name) == 0)
			return errnos[i].value;
	i = strtoul(text, &end, 10);
	if (end == text || *end != '\0' || i == 0)
		die("errno", text);
	return (int)i;
}

/* The errno FAKECD_FAIL gives for this ioctl, or 0. */
static int injected_error(unsigned long request)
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
			die("FAKECD_FAIL", item);
		*eq = '\0';
		for (i = 0; i < sizeof(ioctls) / sizeof(ioctls[0]); i++)
			if (strcmp(item, ioctls[i].name) == 0)
				break;
		if (i == sizeof(ioctls) / sizeof(ioctls[0]))
			die("ioctl name", item);
		if (ioctls[i].request == request && found == 0)
			found = error_number(eq + 1);
	}
	free(copy);
	return found;
}

static int on_real_clock(void)
{
	const char *env;

	if (real_clock < 0) {
		env = getenv("FAKECD_CLOCK");
		if (env == NULL || *env == '\0' || strcmp(env, "virtual") == 0)
			real_clock = 0;
		else if (strcmp(env, "real") == 0)
			real_clock = 1;
		else
			die("FAKECD_CLOCK", env);
	}
	return real_clock;
}

static long long now_ms(void)
{
	struct timespec ts;

	if (!on_real_clock())
		return virtual_ms;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000L;
}

static int leadout(const struct drive *d)
{
	int frames = PREGAP;

	for (int i = 0; i < d->ntracks; i++)
		frames += d->length[i];
	return frames;
}

static int track_start(const struct drive *d, int index)
{
	int frames = PREGAP;

	for (int i = 0; i < index; i++)
		frames += d->length[i];
	return frames;
}

/* The frame a running play has reached by now, at most its end. */
static int position(const struct drive *d)
{
	long long frames;

	if (d->audio != PLAYING)
		return d->pos;
	frames = (now_ms() - d->started) * 75 / 1000;
	return frames < d->end - d->pos ? d->pos + (int)frames : d->end;
}

/* A play that has run out completes. */
static void advance(struct drive *d)
{
	if (d->audio == PLAYING && position(d) >= d->end) {
		d->pos = d->end;
		d->audio = COMPLETED;
	}
}

static void to_msf(int frames, struct cdrom_msf0 *msf)
{
	msf->minute = frames / (60 * 75);
	msf->second = frames / 75 % 60;
	msf->frame = frames % 75;
}

static void put_addr(int frames, unsigned char format, union cdrom_addr *addr)
{
	if (format == CDROM_MSF)
		to_msf(frames, &addr->msf);
	else
		addr->lba = frames - PREGAP;
}

static int subchannel(struct drive *d, struct cdrom_subchnl *sc)
{
	static const unsigned char status[] = {
		[STOPPED] = CDROM_AUDIO_NO_STATUS,
		[PLAYING] = CDROM_AUDIO_PLAY,
		[PAUSED] = CDROM_AUDIO_PAUSED,
		[COMPLETED] = CDROM_AUDIO_COMPLETED,
	};
	int i, pos;

	advance(d);
	pos = d->audio == STOPPED ? PREGAP : position(d);
	for (i = 0; i + 1 < d->ntracks && track_start(d, i + 1) <= pos; i++)
		;
	sc->cdsc_audiostatus = status[d->audio];
	sc->cdsc_adr = 1;
	sc->cdsc_ctrl = d->data[i] ? CDROM_DATA_TRACK : 0;
	sc->cdsc_trk = pos >= leadout(d) ? CDROM_LEADOUT : d->first + i;
	sc->cdsc_ind = 1;
	put_addr(pos, sc->cdsc_format, &sc->cdsc_absaddr);
	if (sc->cdsc_format == CDROM_MSF)
		to_msf(pos - track_start(d, i), &sc->cdsc_reladdr.msf);
	else
		sc->cdsc_reladdr.lba = pos - track_start(d, i);
	return 0;
}

static int toc_entry(struct drive *d, struct cdrom_tocentry *te)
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
	te->cdte_datamode = 0;
	put_addr(track_start(d, i), te->cdte_format, &te->cdte_addr);
	return 0;
}

static int play(struct drive *d, const struct cdrom_msf *m)
{
	int start = (m->cdmsf_min0 * 60 + m->cdmsf_sec0) * 75 + m->cdmsf_frame0;
	int end = (m->cdmsf_min1 * 60 + m->cdmsf_sec1) * 75 + m->cdmsf_frame1;

	/* As a drive does: an empty range plays nothing, a bad one fails. */
	if (start == end)
		return 0;
	if (start < PREGAP || start > end || end > leadout(d)) {
		errno = EIO;
		return -1;
	}
	d->audio = PLAYING;
	d->pos = start;
	d->end = end;
	d->started = now_ms();
	return 0;
}

static int drive_ioctl(struct drive *d, unsigned long request, void *arg)
{
	int err;

	if (d->opens > 1 && (err = injected_error(request)) != 0) {
		errno = err;
		return -1;
	}
	if (request == CDROMEJECT) {
		d->empty = 1;
		d->audio = STOPPED;
		return 0;
	}
	if (d->empty) {
		errno = ENOMEDIUM;
		return -1;
	}
	switch (request) {
	case CDROMSUBCHNL:
		return subchannel(d, arg);
	case CDROMREADTOCHDR:
		((struct cdrom_tochdr *)arg)->cdth_trk0 = d->first;
		((struct cdrom_tochdr *)arg)->cdth_trk1 = d->first + d->ntracks - 1;
		return 0;
	case CDROMREADTOCENTRY:
		return toc_entry(d, arg);
	case CDROMPLAYMSF:
		return play(d, arg);
	case CDROMPAUSE:
		advance(d);
		if (d->audio == PLAYING) {
			d->pos = position(d);
			d->audio = PAUSED;
		}
		return 0;
	case CDROMRESUME:
		if (d->audio == PAUSED) {
			d->audio = PLAYING;
			d->started = now_ms();
		}
		return 0;
	case CDROMSTOP:
		d->audio = STOPPED;
		return 0;
	}
	errno = EINVAL;
	return -1;
}

/* Our drives are block devices; every other device is hidden. */
static int fake_stat(int rc, const char *path, struct stat *st)
{
	int n = drive_of_path(path);

	if (n >= 0) {
		memset(st, 0, sizeof(*st));
		st->st_mode = S_IFBLK | 0660;
		st->st_rdev = makedev(11, n);
		return 0;
	}
	if (rc == 0 && (S_ISCHR(st->st_mode) || S_ISBLK(st->st_mode))) {
		errno = ENOENT;
		return -1;
	}
	return rc;
}

static void *next(const char *name)
{
	void *fn = dlsym(RTLD_NEXT, name);

	if (fn == NULL)
		die("symbol", name);
	return fn;
}

int stat(const char *restrict path, struct stat *restrict st)
{
	static int (*real)(const char *, struct stat *);

	if (real == NULL)
		real = next("stat");
	return fake_stat(real(path, st), path, st);
}

int stat64(const char *restrict path, struct stat64 *restrict st)
{
	static int (*real)(const char *, struct stat64 *);

	if (real == NULL)
		real = next("stat64");
	/* struct stat and struct stat64 are one layout on 64-bit Linux. */
	return fake_stat(real(path, st), path, (struct stat *)st);
}

/* A library built against glibc before 2.33 calls these instead. */
int __xstat(int ver, const char *path, struct stat *st)
{
	static int (*real)(int, const char *, struct stat *);

	if (real == NULL)
		real = next("__xstat");
	return fake_stat(real(ver, path, st), path, st);
}

int __xstat64(int ver, const char *path, struct stat64 *st)
{
	static int (*real)(int, const char *, struct stat64 *);

	if (real == NULL)
		real = next("__xstat64");
	return fake_stat(real(ver, path, st), path, (struct stat *)st);
}

static int open_drive(int n, const char *path, int flags, mode_t mode,
    int (*real)(const char *, int, ...))
{
	int fd;

	if (n < 0)
		return real(path, flags, mode);
	/* A real descriptor, so that the number is unique and close works. */
	fd = real("/dev/null", O_RDONLY);
	if (fd < 0)
		return -1;
	if (fd >= MAX_FDS) {
		close(fd);
		errno = EMFILE;
		return -1;
	}
	fd_drive[fd] = n + 1;
	drives[n].opens++;
	return fd;
}

int open(const char *path, int flags, ...)
{
	static int (*real)(const char *, int, ...);
	mode_t mode = 0;
	va_list ap;

	if (real == NULL)
		real = next("open");
	if (flags & (O_CREAT | O_TMPFILE)) {
		va_start(ap, flags);
		mode = va_arg(ap, mode_t);
		va_end(ap);
	}
	return open_drive(drive_of_path(path), path, flags, mode, real);
}

int open64(const char *path, int flags, ...)
{
	static int (*real)(const char *, int, ...);
	mode_t mode = 0;
	va_list ap;

	if (real == NULL)
		real = next("open64");
	if (flags & (O_CREAT | O_TMPFILE)) {
		va_start(ap, flags);
		mode = va_arg(ap, mode_t);
		va_end(ap);
	}
	return open_drive(drive_of_path(path), path, flags, mode, real);
}

int ioctl(int fd, unsigned long request, ...)
{
	static int (*real)(int, unsigned long, ...);
	struct drive *d = drive_of_fd(fd);
	void *arg;
	va_list ap;

	va_start(ap, request);
	arg = va_arg(ap, void *);
	va_end(ap);
	if (d != NULL)
		return drive_ioctl(d, request, arg);
	if (real == NULL)
		real = next("ioctl");
	return real(fd, request, arg);
}

int close(int fd)
{
	static int (*real)(int);

	if (real == NULL)
		real = next("close");
	if (fd >= 0 && fd < MAX_FDS)
		fd_drive[fd] = 0;
	return real(fd);
}

/* The program's sleep: on the virtual clock, time passes and nobody waits. */
void SDL_Delay(uint32_t ms)
{
	static void (*real)(uint32_t);

	if (!on_real_clock()) {
		virtual_ms += ms;
		return;
	}
	if (real == NULL)
		real = next("SDL_Delay");
	real(ms);
}
