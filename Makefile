# The two commands a newcomer types on a fresh Debian machine: `make demo` and `make test`.
# Both install what is missing, configure and build first.

BUILD ?= build
JOBS ?= 2
BUILD_TYPE ?= RelWithDebInfo
PACKAGES = cmake g++ make pkg-config ccache libgtest-dev libgmock-dev libpugixml-dev nlohmann-json3-dev \
  qt6-base-dev qt6-svg-dev qt6-tools-dev qt6-l10n-tools qt6-translations-l10n libgl-dev \
  fonts-liberation2 fonts-dejavu-core xvfb xauth poppler-utils strace \
  dpkg-dev desktop-file-utils appstream shared-mime-info man-db lintian
PREFIX ?= /usr/local

.PHONY: all deps configure build test demo install package clean

all: build

deps:
	@missing=""; for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  sudo=""; [ "$$(id -u)" -eq 0 ] || sudo=sudo; \
	  echo "Installing:$$missing"; \
	  $$sudo apt-get update && $$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	fi

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j$(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

demo: build
	BUILD=$(BUILD) ./scripts/demo.sh

# `make install PREFIX=/opt/quorvel` (DESTDIR= for a staging folder); sudo when the prefix is not yours.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package quorvel_VERSION_ARCH.deb in the top folder.
package: build
	cd $(BUILD) && cpack -G DEB -B $(CURDIR)/$(BUILD)/package
	cp $(BUILD)/package/quorvel_*.deb .

clean:
	rm -rf $(BUILD)
