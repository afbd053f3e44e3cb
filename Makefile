# SPDX-License-Identifier: MIT
# The whole set-up on a fresh Debian 12 machine: `make demo` and `make check`.
BUILD ?= build
# The second build of `make check`: the programs under ASan and UBSan.
SANBUILD ?= $(BUILD)-san
PREFIX ?= /usr/local
# What `make package` needs: the package's Build-Depends and the tools that
# build it.
PKGDEPS = build-essential dpkg-dev debhelper git cmake pkgconf \
	libsdl1.2-dev libx11-dev
DEPS = $(PKGDEPS) python3 libsdl1.2-compat lame xvfb xdotool x11-apps \
	x11-utils imagemagick groff-base mandoc man-db bash-completion lintian \
	valgrind libxtst-dev afl++ openbox wmctrl weston tmux
SUDO = $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)
# The package is built from a copy of the files git tracks, so that
# dpkg-buildpackage leaves its .deb files in $(BUILD) and nothing else changes.
PKGSRC = $(BUILD)/source

# install-missing PACKAGES: installs those of PACKAGES that are not installed.
install-missing = missing=$$(for p in $(1); do \
		dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | \
		grep -q '^install ok installed$$' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		echo "installing:" $$missing; \
		$(SUDO) apt-get update -q && \
		$(SUDO) env DEBIAN_FRONTEND=noninteractive \
			apt-get install -y -q $$missing; \
	fi

.PHONY: all deps build sanitize-build check demo bench install package clean

all: build

deps:
	@$(call install-missing,$(DEPS))

build:
	cmake -S . -B $(BUILD)
	cmake --build $(BUILD) -j

sanitize-build:
	cmake -S . -B $(SANBUILD) -DSANITIZE=ON
	cmake --build $(SANBUILD) -j

check: deps build sanitize-build
	cd $(BUILD) && ctest --output-on-failure -j4
	cd $(SANBUILD) && ctest --output-on-failure -j4

demo: deps build
	sh demo/trackdeck.sh $(BUILD)
	sh demo/blitpane.sh $(BUILD)

bench: deps build
	PYTHONPATH=tests python3 bench/run.py $(BUILD)

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

package:
	@$(call install-missing,$(PKGDEPS))
	rm -rf $(PKGSRC) $(BUILD)/sdl-console-tools*_*.*
	mkdir -p $(PKGSRC)
	git ls-files -z | tar -c --null -T - -f - | tar -x -C $(PKGSRC) -f -
	cd $(PKGSRC) && dpkg-buildpackage -b -us -uc

clean:
	rm -rf $(BUILD) $(SANBUILD)
