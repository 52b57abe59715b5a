# The two commands: `make run` starts the self-hosted server, `make test` builds and runs every test.
BUILD ?= build
SH_PORT ?= 8443
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 300
# The key release executables are signed with. The default is the test key, whose private half
# lies in tests/keys so the tests can sign releases; a build carrying it takes updates only from a
# manifest on this machine. A release build names the real public key.
RELEASE_PUBKEY ?= $(CURDIR)/tests/keys/release-test.pub

.PHONY: all setup configure build run test bench fuzz clean

all: build

setup:
	@bash scripts/setup

$(BUILD)/build.ninja: CMakeLists.txt Makefile
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTB_RELEASE_PUBKEY_FILE=$(RELEASE_PUBKEY)

configure: setup $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	SH_PORT=$(SH_PORT) $(BUILD)/src/cmd/self_hosted/tallowbrook

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	bash bench/run

# Each fuzz target for FUZZ_SECONDS in turn; a crash stops the run and leaves its input under
# $(BUILD)/fuzz/artifacts.
fuzz: build
	@for t in $$(sed -n 's/^tb_fuzz(\([a-z0-9_]*\).*/\1/p' fuzz/targets.cmake); do \
	  echo "== fuzz $$t ($(FUZZ_SECONDS) s)"; bash fuzz/run $(BUILD) $$t $(FUZZ_SECONDS) || exit 1; done

clean:
	rm -rf $(BUILD)
