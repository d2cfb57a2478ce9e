# The front door: set-up, build and checks, over CMake.
BUILD     ?= build
SAN_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
# The builds of BASE and the corpus of corpus-check, kept between runs.
CORPUS_BUILD ?= build-corpus
PREFIX    ?= /usr/local
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60
# ON turns compiler warnings into errors, as CI builds.
WERROR    ?= OFF
# ON skips text with the portable loop instead of SSE2.
PORTABLE_SKIP ?= OFF
# The commit that corpus-check compares the working tree with.
BASE      ?=

BUILD_DEPS = cmake make g++ flex libfl-dev libgtest-dev libxxhash-dev nlohmann-json3-dev
FUZZ_DEPS  = clang libclang-rt-14-dev
MAN_DEPS   = groff-base
FORMAT_DEPS = clang-format
# The C++ sources that clang-format keeps; the flex scanners are laid out
# by hand.
FORMAT_FILES = $(shell git ls-files '*.cc' '*.h' 2>/dev/null)
# The renderers that the Markdown mode is checked against.
MARKDOWN_DEPS = pandoc cmark-gfm python3
# What the in-place tests reproduce faults with.
FAULT_DEPS = acl attr strace libcap2-bin
# The language server's clients under test; nodejs brings npm where it
# comes from NodeSource, and Debian's own needs its npm package.
LSP_DEPS = neovim nodejs
# What the output of --diff is checked against and applied with.
DIFF_DEPS = diffutils patch
# What runs the repository's pre-commit hooks in their test.
HOOK_DEPS = git pre-commit
# What loads the shell completions in the install and package checks.
COMPLETION_DEPS = bash-completion zsh pkg-config

.PHONY: all deps test-deps build demo test sanitize fuzz bench overcaution corpus-check install package package-check format format-check clean

all: build

deps:
	@sh tools/install-deps.sh $(BUILD_DEPS)

CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DRENUMBER_NOTES_WERROR=$(WERROR) -DRENUMBER_NOTES_PORTABLE_SKIP=$(PORTABLE_SKIP) >/dev/null

build: deps
	@$(CONFIGURE)
	@cmake --build $(BUILD) -j $(JOBS)

demo: build
	./$(BUILD)/renumber-notes examples/paper.txt

test-deps: deps
	@sh tools/install-deps.sh $(MAN_DEPS) $(MARKDOWN_DEPS) $(FAULT_DEPS) $(LSP_DEPS) $(DIFF_DEPS) $(HOOK_DEPS) \
	  $(COMPLETION_DEPS)
	@command -v npm >/dev/null || sh tools/install-deps.sh npm

test: test-deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole suite again, built with AddressSanitizer and UBSan.
sanitize: test-deps
	@cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DRENUMBER_NOTES_SANITIZE=ON -DRENUMBER_NOTES_WERROR=$(WERROR) -DRENUMBER_NOTES_PORTABLE_SKIP=$(PORTABLE_SKIP) >/dev/null
	@cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# libFuzzer over the scanners, the listing and the language server for
# FUZZ_SECONDS seconds.
fuzz: deps
	@sh tools/install-deps.sh $(FUZZ_DEPS)
	@CMAKE_FLAGS=-DRENUMBER_NOTES_WERROR=$(WERROR) JOBS=$(JOBS) sh fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# With BEFORE=<commit>, the Markdown documents also run with that commit's
# program, side by side.
bench: build
	@if [ -n "$(BEFORE)" ]; then \
	  before=$$(python3 tools/corpus_check.py --build-only '$(BEFORE)' $(CORPUS_BUILD)) || exit 2; \
	  BEFORE=$$before BEFORE_NAME='commit $(BEFORE)' sh bench/run.sh $(BUILD); \
	else sh bench/run.sh $(BUILD); fi

# The labels that the Markdown mode leaves alone over OVERCAUTION_DOCS
# generated documents (seed MARKDOWN_SEED), and the share of them that
# renaming alone shows both renderers would render alike.
OVERCAUTION_DOCS ?= 600
overcaution: test-deps build
	@python3 tests/markdown_check.py $(BUILD)/renumber-notes overcaution $(OVERCAUTION_DOCS) | tail -n 1

# The Markdown mode of the working tree against that of commit BASE, over
# the same 100,000 documents; only the program is built, not the tests.
corpus-check: deps
	@sh tools/install-deps.sh python3
	@test -n "$(BASE)" || { echo "corpus-check: name the commit to compare with: make corpus-check BASE=<commit>" >&2; exit 2; }
	@$(CONFIGURE)
	@cmake --build $(BUILD) -j $(JOBS) --target renumber-notes
	@python3 tools/corpus_check.py '$(BASE)' $(BUILD)/renumber-notes $(CORPUS_BUILD) $(JOBS)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

package: build
	cd $(BUILD) && cpack -G DEB

package-check: package
	@sh tools/install-deps.sh $(COMPLETION_DEPS)
	@sh tools/package-check.sh $(BUILD)

# Lays out the C++ sources as .clang-format says; format-check only tells
# whether they are.
format:
	@sh tools/install-deps.sh $(FORMAT_DEPS)
	clang-format -i $(FORMAT_FILES)

format-check:
	@sh tools/install-deps.sh $(FORMAT_DEPS)
	clang-format --dry-run --Werror $(FORMAT_FILES)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD) $(CORPUS_BUILD)
