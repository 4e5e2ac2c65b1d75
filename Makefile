# The two entry points: `make run` and `make test`. Each installs what it needs first.
# make build builds all of build/release (scripts/build-config.sh release), benchmarks and tests too;
# make run builds there only the program and the local service's server. BUILD picks the folder run
# and bench use.
BUILD ?= build/release

.PHONY: deps ports web build program run test bench clean

deps:
	@scripts/install-deps.sh

# The web client is built first: the native build embeds web/dist.
web: deps
	@scripts/build-web.sh

build: web
	@scripts/build-config.sh release

program: web
	@echo "ostrelle: building the program and the local service's server in build/release"
	@scripts/build-config.sh release ostrelle ostrelle_service_server

# make run checks the service's ports before anything is built: a port held by another program is
# named at once, not after the build.
ports: deps
	@emulators/service.sh ports

ifneq ($(filter run,$(MAKECMDGOALS)),)
web: ports
endif

run: ports program
	@scripts/run.sh $(BUILD)

test: deps
	@scripts/test.sh

bench: build
	@scripts/bench.sh $(BUILD)

clean:
	rm -rf build
