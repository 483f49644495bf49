// The examples of the README and docs/: code blocks of a Markdown text, and
// runs of the kivar examples among them through the real programs.
#ifndef TEST_DOC_EXAMPLES_H
#define TEST_DOC_EXAMPLES_H

#include <string>
#include <vector>

#include "RunProgram.h"

// One code block: indented by four blanks after a blank line, or fenced.
struct CodeBlock {
    int line = 0;              // line of the file where it starts
    std::string chapter;       // text of the nearest "## " heading above it
    std::vector<std::string> lines;
    std::string text() const;  // the lines, each ending in a line feed
};

std::vector<CodeBlock> codeBlocks(const std::string& markdown);

// The lines of a text, without their line ends.
std::vector<std::string> splitLines(const std::string& text);

// The text of a file of the source tree (README.md, docs/models.md).
std::string sourceFile(const std::string& relativePath);

// The text of the chapter headed "## " + heading, up to the next one.
std::string chapterText(const std::string& markdown, const std::string& heading);

// First token of a line, upper-cased ("" for a line without tokens).
std::string keywordOf(const std::string& line);

// A block holding a line of the kivar input language (not only comments),
// and not a report or summary file shown as an example.
bool isKivarInput(const CodeBlock& block);
// A block holding a keyword line of peakint's input file.
bool isPeakintInput(const CodeBlock& block);

// An input that can run as it stands: a FUNCTION and a SET line.
bool isCompleteInput(const CodeBlock& block);

// The model of a FUNCTION line of the block ("" when it has none).
std::string modelOf(const CodeBlock& block);

// The block with every "PAR name value" line written as a FIXED line.
std::string withParametersFixed(const CodeBlock& block);

// What the README shows of an input's run: the code block right after it in
// the same chapter, when its first line is a WARNING or ERROR message, is the
// whole standard error stream of the run (exit status 1 after an ERROR).
struct ShownRun {
    bool shown = false;
    std::string err;
    int status = 0;
};

ShownRun shownRun(const std::vector<CodeBlock>& blocks, size_t k);

struct ExampleRun {
    RunResult result;
    std::string report;
};

// Runs program on input in a fresh directory named after where; -xmgr is
// added when the input has plot lines.
ExampleRun runKivarExample(const std::string& program, const std::string& input, const std::string& where);

// The value of the report's "Global X2/DoF" line; not a number without one.
double globalChi2(const std::string& report);

// The first line in which two texts differ, both versions, for a message.
std::string firstDifference(const std::string& expected, const std::string& actual);

// What an example with every parameter fixed writes: the warning of its set.
const char* const kAllFixedWarning = "WARNING (example): All parameters are fixed\n";

// The example of a model entry in docs/models.md, with its parameters
// fixed, runs through program with X2/DoF 0 (y is the model's value there).
void expectEntryExampleRuns(const std::string& program, const CodeBlock& block);

#endif
