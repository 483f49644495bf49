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
    for (const CodeBlock& b : codeBlocks(sourceFile("README.md"))) {
        if (!isKivarInput(b) || b.chapter.find("`kivar-alt`") == std::string::npos) continue;
        const std::string where = "README.md line " + std::to_string(b.line);
        ASSERT_TRUE(isCompleteInput(b)) << where << ": not a whole input";
        const ExampleRun run = runKivarExample(KIVAR_ALT_BIN, b.text(), where);
        EXPECT_EQ(run.result.status, 0) << where << "\n" << run.result.err;
        EXPECT_EQ(run.result.out, "") << where;
    }
}
