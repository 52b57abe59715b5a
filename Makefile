# The two commands: `make run` starts the self-hosted server, `make test` builds and runs every test.
BUILD ?= build
SH_PORT ?= 8443
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 300
# The key release executables are signed with. The default is the test key, whose private half
# lies in tests/keys so the tests can sign releases; a build carrying it takes updates only from a
# manifest on this machine. A release build names the real public key.
RELEASE_PUBKEY ?= $(CURDIR)/tests/keys/release-test.pub
# The key the cloud signs migration exports with; the default is the tests' key (tests/keys).
CLOUD_EXPORT_PUBKEY ?= $(CURDIR)/tests/keys/cloud-export-test.pub
# The certificate payment-reputation batches are sealed for; the default is the tests' (tests/keys).
POMREL_DOC_CERT ?= $(CURDIR)/tests/keys/pomrel-doc-test.crt

.PHONY: all setup configure build run test ci-budget bench fuzz chaos clean

all: build

setup:
	@bash scripts/setup

$(BUILD)/build.ninja: CMakeLists.txt Makefile
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTB_RELEASE_PUBKEY_FILE=$(RELEASE_PUBKEY) -DTB_CLOUD_EXPORT_PUBKEY_FILE=$(CLOUD_EXPORT_PUBKEY) -DTB_POMREL_DOC_CERT_FILE=$(POMREL_DOC_CERT)

configure: setup $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	SH_PORT=$(SH_PORT) $(BUILD)/src/cmd/self_hosted/tallowbrook

# Builds and runs every test; ends with the wall time of the build and of the tests and the
# slowest tests.
test:
	@bash scripts/timed_test $(BUILD) $(JOBS)

# The CI budget as CI's smallest machine sees it: a fresh clone of this checkout's HEAD, built and
# tested with the compiler cache off on two cores (CI allows 90 minutes in all). The clone is left
# in CI_BUDGET_DIR for a look at the build tree.
CI_BUDGET_DIR ?= /tmp/tallowbrook-ci-budget
CI_BUDGET_CPUS ?= 0,1
ci-budget:
	rm -rf $(CI_BUDGET_DIR)
	git clone -q --no-local . $(CI_BUDGET_DIR)
	cd $(CI_BUDGET_DIR) && CCACHE_DISABLE=1 taskset -c $(CI_BUDGET_CPUS) $(MAKE) --no-print-directory test JOBS=2

bench: build
	bash bench/run

# Each fuzz target for FUZZ_SECONDS in turn; a crash stops the run and leaves its input under
# $(BUILD)/fuzz/artifacts.
fuzz: build
	@for t in $$(sed -n 's/^tb_fuzz(\([a-z0-9_]*\).*/\1/p' fuzz/targets.cmake); do \
	  echo "== fuzz $$t ($(FUZZ_SECONDS) s)"; bash fuzz/run $(BUILD) $$t $(FUZZ_SECONDS) || exit 1; done

# The chaos run (chaos/chaos.py, README "The chaos run"): three cloud nodes, a primary with a
# streaming replica and s3rver on loopback, signed-in users writing money, a random fault every
# 30-90 s, for CHAOS_SECONDS; prints its report and fails on any loss. Not part of `make test`.
CHAOS_SECONDS ?= 3600
chaos: configure
	cmake --build $(BUILD) -j $(JOBS) --target tallowbrook
	CHAOS_SECONDS=$(CHAOS_SECONDS) CHAOS_BUILD=$(abspath $(BUILD)) python3 chaos/chaos.py

clean:
	rm -rf $(BUILD)
