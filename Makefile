# The two entry points: `make run` and `make test`. Each installs what it needs first.
# make build builds build/release (scripts/build-config.sh release); BUILD picks the folder run and bench use.
BUILD ?= build/release

.PHONY: deps web build run test bench clean

deps:
	@scripts/install-deps.sh

# The web client is built first: the native build embeds web/dist.
web: deps
	@scripts/build-web.sh

build: web
	@scripts/build-config.sh release

run: build
	@scripts/run.sh $(BUILD)

test: deps
	@scripts/test.sh

bench: build
	@scripts/bench.sh $(BUILD)

clean:
	rm -rf build
