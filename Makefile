# SPDX-License-Identifier: MIT
# The whole set-up on a fresh Debian 12 machine: `make demo` and `make check`.
BUILD ?= build
# The second build of `make check`: the programs under ASan and UBSan.
SANBUILD ?= $(BUILD)-san
PREFIX ?= /usr/local
DEPS = g++ cmake pkg-config python3 libsdl1.2-dev libsdl1.2-compat \
	lame xvfb xdotool x11-apps x11-utils imagemagick groff-base \
	valgrind libx11-dev libxtst-dev afl++
SUDO = $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)

.PHONY: all deps build sanitize-build check demo bench install package clean

all: build

deps:
	@missing=$$(for p in $(DEPS); do \
		dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | \
		grep -q '^install ok installed$$' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		echo "installing:" $$missing; \
		$(SUDO) apt-get update -q && \
		$(SUDO) env DEBIAN_FRONTEND=noninteractive \
			apt-get install -y -q $$missing; \
	fi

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
	python3 bench/run.py $(BUILD)

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(SANBUILD)
