/* SPDX-License-Identifier: MIT */
/*
 * Linked into the programs of a sanitizer build (cmake -DSANITIZE=ON) only:
 * the runtimes read these before their *_OPTIONS variables, so every run
 * of a test, whatever environment its harness hands on, stops at the first
 * report with a status no program uses, and the library suppressions apply.
 */
#ifndef SUPPRESSIONS_DIR
#error SUPPRESSIONS_DIR must name the folder of lsan.supp
#endif

#define REPORT_STATUS "exitcode=86"

/*
 * Keep every module the libraries load until the end: a module they unload
 * at SDL_Quit would show in a leak report as an unknown module, which no
 * suppression can name.  (The runtime's own dlclose is a weak one.)
 */
int dlclose(void *handle);

int dlclose(void *handle)
{
	(void)handle;
	return 0;
}

const char *__asan_default_options(void);
const char *__ubsan_default_options(void);
const char *__lsan_default_options(void);

const char *__asan_default_options(void)
{
	return REPORT_STATUS ":detect_leaks=1:detect_stack_use_after_return=1"
	    ":check_initialization_order=1:strict_init_order=1";
}

const char *__ubsan_default_options(void)
{
	/* Only our own code is instrumented: nothing of the libraries to suppress. */
	return REPORT_STATUS ":halt_on_error=1:print_stacktrace=1";
}

const char *__lsan_default_options(void)
{
	return REPORT_STATUS ":print_suppressions=0"
	    ":suppressions=" SUPPRESSIONS_DIR "/lsan.supp";
}
