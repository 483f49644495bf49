// The alternative part of docs/models.md: what the alternative registry and
// the notes give, with the entries that equal the standard ones listed, and
// every example of the part (and of the listed entries) run by kivar-alt.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "DocExamples.h"
#include "FuncLib.h"
#include "ModelReference.h"

namespace {

const char* const kStandardChapter = "Standard configuration: `kivar`";
const char* const kAlternativeChapter = "Alternative configuration: `kivar-alt`";

// The standard entries that the alternative part lists as its own.
std::set<std::string> sharedModels(const std::string& document)
{
    std::set<std::string> names;
    const std::string chapter = chapterText(document, kAlternativeChapter);
    const std::regex link(R"(\]\(#kivar-([A-Za-z0-9_]+)\))");
    for (auto it = std::sregex_iterator(chapter.begin(), chapter.end(), link); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

}  // namespace

TEST(AltModelReference, AlternativePartIsTheRegistrys)
{
    const std::string document = sourceFile("docs/models.md");
    const Funclib lib;
    std::string expected;
    ASSERT_NO_THROW(expected = modelReference(lib, "kivar-alt", generatedPart(document, "kivar")));
    const std::string written = generatedPart(document, "kivar-alt");
    EXPECT_TRUE(written == expected)
        << "docs/models.md differs from the registry (cmake --build build/x86_64 --target "
           "model-reference writes it again): its part for kivar-alt, "
        << firstDifference(expected, written);
}

TEST(AltModelReference, EveryExampleOfTheAlternativeModelsRuns)
{
    const std::string document = sourceFile("docs/models.md");
    const std::set<std::string> shared = sharedModels(document);
    const Funclib lib;
    size_t examples = 0;
    for (const CodeBlock& b : codeBlocks(document)) {
        const bool own = b.chapter == kAlternativeChapter;
        if (!own && !(b.chapter == kStandardChapter && shared.count(modelOf(b)))) continue;
        ASSERT_TRUE(isKivarInput(b) && isCompleteInput(b)) << "docs/models.md line " << b.line;
        expectEntryExampleRuns(KIVAR_ALT_BIN, b);
        ++examples;
    }
    // One example for every model of the registry, own or shared.
    EXPECT_EQ(examples, lib.size());
}

TEST(AltModelReference, EveryReadmeInputOfTheAlternativeChapterRuns)
{
    const std::vector<CodeBlock> blocks = codeBlocks(sourceFile("README.md"));
    for (size_t k = 0; k < blocks.size(); ++k) {
        const CodeBlock& b = blocks[k];
        if (!isKivarInput(b) || b.chapter.find("`kivar-alt`") == std::string::npos) continue;
        const std::string where = "README.md line " + std::to_string(b.line);
        ASSERT_TRUE(isCompleteInput(b)) << where << ": not a whole input";
        const ShownRun shown = shownRun(blocks, k);
        const ExampleRun run = runKivarExample(KIVAR_ALT_BIN, b.text(), where);
        EXPECT_EQ(run.result.status, shown.status) << where << "\n" << run.result.err;
        EXPECT_EQ(run.result.out, "") << where;
        if (shown.shown) {
            EXPECT_EQ(run.result.err, shown.err) << where;
        }
    }
}

// The README's R1rho example whose kex wants beyond 80000 s⁻¹: with the REST
// line that its text gives in place of the PAR line, the fit goes past it
// without a warning.
TEST(AltModelReference, ReadmeRestLineWidensTheRangeOfKex)
{
    const std::string chapter = "The alternative configuration (`kivar-alt`)";
    std::string input;
    for (const CodeBlock& b : codeBlocks(sourceFile("README.md")))
        if (b.chapter == chapter && modelOf(b) == "R1RHO_LONDON_ON") input = b.text();
    const std::string text = chapterText(sourceFile("README.md"), chapter);
    const std::smatch m = [&] {
        std::smatch found;
        std::regex_search(text, found, std::regex("With `(REST kex [^`]+)` in place of `(PAR kex [^`]+)`"));
        return found;
    }();
    ASSERT_FALSE(input.empty() || m.empty()) << "README chapter '" << chapter << "'";
    const size_t at = input.find(m[2].str() + "\n");
    ASSERT_NE(at, std::string::npos) << input;
    input.replace(at, m[2].length(), m[1].str());

    const ExampleRun run = runKivarExample(KIVAR_ALT_BIN, input, "readme_rest_kex");
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_EQ(run.result.err, "");
    std::smatch kex;
    ASSERT_TRUE(std::regex_search(run.report, kex, std::regex("\tkex\t *(\\S+)"))) << run.report;
    EXPECT_GT(std::stod(kex[1]), 80000.0) << run.report;
}
