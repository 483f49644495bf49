// Source layout: the fitting engine depends on no model family. The families
// and each configuration's registration unit live in models/ and
// models_alt/ and reach the engine, never the other way round.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The quoted includes of a source file.
std::vector<std::string> quotedIncludes(const std::filesystem::path& file)
{
    std::vector<std::string> names;
    std::ifstream in(file);
    std::string line;
    const std::string directive = "#include \"";
    while (std::getline(in, line)) {
        if (line.rfind(directive, 0) != 0) continue;
        const size_t end = line.find('"', directive.size());
        if (end != std::string::npos) names.push_back(line.substr(directive.size(), end - directive.size()));
    }
    return names;
}

}  // namespace

TEST(Layout, TheEngineIncludesOnlyItsOwnHeaders)
{
    const std::filesystem::path engine = std::filesystem::path(SOURCE_DIR) / "fit";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(engine)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        ++files;
        for (const std::string& header : quotedIncludes(entry.path()))
            EXPECT_TRUE(std::filesystem::exists(engine / header))
                << entry.path().filename().string() << " includes " << header;
    }
    EXPECT_GT(files, 0);
}
