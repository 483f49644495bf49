#ifndef TEST_OUTPUT_FIXTURES_H
#define TEST_OUTPUT_FIXTURES_H

// The inputs of both programs for the output tests, and what a run leaves
// below a folder.
#include <ctime>
#include <map>
#include <string>

// kivar's "j.in": a line fitted with a jackknife analysis and a plot
// instruction (SET "s", so its plot file is "s.xmgr"). peakint's "peak.in"
// with one 16 x 8 spectrum "a.ft2" of two peaks and their list "peaks.xpk".
std::map<std::string, std::string> programInputs();

// "(folder)": what namesBelow gives a folder.
extern const std::string FOLDER;

// Every name below dir by its relative path: the text of a regular file
// (a report's fit duration read as 0h0m0s), FOLDER for a folder, "(link to
// TARGET)" for a symbolic link and "(other)" for anything else, so that
// nothing a run leaves goes unseen.
std::map<std::string, std::string> namesBelow(const std::string& dir);

// The names whose entries differ between two such maps, one per line with
// what became of it ("missing", "added", "changed"); empty when none does.
std::string changedNames(const std::map<std::string, std::string>& expected,
                         const std::map<std::string, std::string>& actual);

// Every name below dir and dir itself (links not followed) last read and
// changed at when.
void dateAll(const std::string& dir, std::time_t when);

#endif
