/* SPDX-License-Identifier: MIT */
/*
 * statcheck: with fakecd preloaded and one drive, stat and stat64 see the
 * drive as a block device whose whole record is filled in, and every other
 * device not at all, on every word size: on 32-bit systems the two records
 * differ.  Prints a line per check; the status is 1 if any failed.
 */
#define _GNU_SOURCE
/* Both calls are checked: neither may be renamed. */
#undef _FILE_OFFSET_BITS
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#define FILL 0xa5	/* what the records hold before a call */

static int failures;

static void Check(const char *what, int ok)
{
	printf("%s %s\n", ok ? "ok" : "FAIL", what);
	failures += !ok;
}

/* Whether LEN bytes at P all still hold FILL. */
static int Untouched(const unsigned char *p, size_t len)
{
	while (len-- > 0)
		if (*p++ != FILL)
			return 0;
	return 1;
}

int main(void)
{
	struct {
		struct stat st;
		unsigned char after[64];
	} a;
	struct {
		struct stat64 st;
		unsigned char after[64];
	} b;

	memset(&a, FILL, sizeof(a));
	Check("stat: the drive is block device 11,0",
	    stat("/dev/fakecd0", &a.st) == 0 && S_ISBLK(a.st.st_mode) &&
	    major(a.st.st_rdev) == 11 && minor(a.st.st_rdev) == 0);
	Check("stat: its whole record is set, and nothing past it",
	    a.st.st_ino == 0 && a.st.st_size == 0 && a.st.st_nlink == 0 &&
	    Untouched(a.after, sizeof(a.after)));
	memset(&b, FILL, sizeof(b));
	Check("stat64: the drive is block device 11,0",
	    stat64("/dev/fakecd0", &b.st) == 0 && S_ISBLK(b.st.st_mode) &&
	    major(b.st.st_rdev) == 11 && minor(b.st.st_rdev) == 0);
	Check("stat64: its whole record is set, and nothing past it",
	    b.st.st_ino == 0 && b.st.st_size == 0 && b.st.st_nlink == 0 &&
	    Untouched(b.after, sizeof(b.after)));
	errno = 0;
	Check("stat: another device is hidden",
	    stat("/dev/null", &a.st) == -1 && errno == ENOENT);
	errno = 0;
	Check("stat64: another device is hidden",
	    stat64("/dev/null", &b.st) == -1 && errno == ENOENT);
	Check("stat64: a folder is seen as it is",
	    stat64("/", &b.st) == 0 && S_ISDIR(b.st.st_mode));
	return failures != 0;
}
