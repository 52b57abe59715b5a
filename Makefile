# The two commands: `make run` starts the self-hosted server, `make test` builds and runs every test.
BUILD ?= build
SH_PORT ?= 8443
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 300

.PHONY: all setup configure build run test bench fuzz clean

all: build

setup:
	@bash scripts/setup

$(BUILD)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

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
