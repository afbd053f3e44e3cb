#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every planted fault ends the canary with the report status (86), on both
libraries, with fakecd and sdlfault preloaded; no fault ends it with 0."""
import os
import subprocess
import sys

REPORTS = {
    'none': (0, None),
    # UBSan's object size check may see it before ASan does.
    'overflow': (86, ('AddressSanitizer: heap-buffer-overflow', 'insufficient space')),
    'use-after-free': (86, ('AddressSanitizer: heap-use-after-free',)),
    'leak': (86, ('LeakSanitizer: detected memory leaks',)),
    'undefined': (86, ('runtime error: signed integer overflow',)),
}


def main():
    canary, fakecd, sdlfault, compat_dir = sys.argv[1:]
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(('SDL', 'FAKECD_', 'LD_', 'ASAN_', 'UBSAN_', 'LSAN_'))}
    env.update(LD_PRELOAD=fakecd + ':' + sdlfault, FAKECD_DRIVES='4500',
               SDL_CDROM='/dev/fakecd0', SDL_AUDIODRIVER='dummy')
    failed = runs = 0
    for library in ('classic', 'compat'):
        for fault, (status, report) in REPORTS.items():
            run_env = dict(env, LD_LIBRARY_PATH=compat_dir) if library == 'compat' else env
            got = subprocess.run([canary, fault], env=run_env, capture_output=True,
                                 text=True, timeout=60)
            runs += 1
            said = any(r in got.stderr for r in report) if report else True
            if got.returncode != status or not said:
                failed += 1
                print('FAIL: %s on %s: status %d, wanted %d; stderr:\n%s'
                      % (fault, library, got.returncode, status, got.stderr))
    print('sanitize canary: %d passed, %d failed' % (runs - failed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
