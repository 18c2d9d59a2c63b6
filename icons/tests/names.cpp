/*
 * Supplies the expected names against which the tests compare the built library. Numbered families
 * are generated by appending inclusive ranges to a list of literal names, and gaps in a family are
 * made by splitting its range. The absent names, the shared groups and the background-only names
 * are literal lists that must be kept in step with those ranges by hand. Each function returns a
 * fresh vector and keeps no state.
 */
#include "names.h"

#include <string>

namespace icons_test {
namespace {

// Family members take two characters: "_1" to "_9", then "10" on.
std::string member(const std::string& stem, int number) {
    return number < 10 ? stem + "_" + std::to_string(number) : stem + std::to_string(number);
}

// Both ends are included, so a single number is given as first and last alike. Nothing filters
// duplicates, so ranges of one stem must not overlap.
void addRange(std::vector<std::string>& names, const std::string& stem, int first, int last) {
    for (int n = first; n <= last; ++n) names.push_back(member(stem, n));
}

}  // namespace

std::vector<std::string> pictureNames() {
    // B1 and DI2 are spelled out because member() would make "B_1" and "DI_2" of them. The
    // literals number 58 and the ranges below add 201, which gives 259.
    std::vector<std::string> names = {
        "BASELIN", "BELQUIST", "BHATCH",  "BLANK",   "CAL",     "CFG",      "CO",     "CONT",
        "DDIM",    "DI",       "DT",      "GR",      "HA",      "HELP",     "LA",     "LI",
        "MSELECT", "MSNAPS",   "MZAW",    "NO",      "ORNEVAL", "OSNAP",    "OSNAPP", "OSNCEN",
        "OSNEND",  "OSNINS",   "OSNINT",  "OSNMID",  "OSNNEA",  "OSNNOD",   "OSNNON", "OSNPER",
        "OSNQUA",  "OSNQUI",   "OSNTAN",  "RTPAN",   "RTZOOM",  "SC",       "SY",     "TASKARO",
        "TO",      "TOOLBAR",  "TX",      "UBLOCK",  "UNOTE",   "UPDATE",   "USYMBOL", "UT",
        "VANTORIS", "WA",      "ZOOALL",  "ZOODYN",  "ZOOIN",   "ZOOOUT",   "ZOOPRE", "ZOOWIN",
        "B1",      "DI2",
    };
    addRange(names, "CONS", 1, 14);
    addRange(names, "DIM", 1, 26);
    addRange(names, "DIM", 30, 30);
    addRange(names, "DIM", 34, 34);
    addRange(names, "GRID", 1, 14);
    addRange(names, "HATCH", 1, 12);
    addRange(names, "LAYER", 1, 7);
    addRange(names, "LAYER", 9, 13);
    addRange(names, "LINE", 1, 13);
    addRange(names, "PAGE", 1, 5);
    addRange(names, "SC", 2, 13);
    addRange(names, "SNAP", 1, 6);
    addRange(names, "SNAP", 8, 10);
    addRange(names, "SNAP", 13, 14);
    addRange(names, "SYM", 1, 13);
    addRange(names, "TOOL", 1, 20);
    addRange(names, "TOOL", 22, 24);
    addRange(names, "TX", 1, 11);
    addRange(names, "TX", 13, 13);
    addRange(names, "UT", 1, 18);
    addRange(names, "WALL", 1, 14);
    return names;
}

std::vector<std::string> absentNames() {
    // Most fall in gaps between the ranges above or just outside them. LINE1 tests the spelling
    // instead, since the family has LINE_1.
    return {"LAYER_8", "SC_1",  "SNAP_7", "SNAP11", "SNAP12", "TOOL21", "TX12",
            "DIM27",   "DIM28", "DIM29",  "DIM31",  "DIM32",  "DIM33",  "PAGE_6",
            "LINE_0",  "LINE1", "B2",     "DI1"};
}

std::vector<std::vector<std::string>> sharedGroups() {
    // Small and large pictures are grouped separately, because a match at one size need not hold
    // at the other: OSNMID equals SNAP10, but _SNAP10 equals _OSNCEN.
    return {
        {"BLANK", "HATCH11", "LINE_2"},
        {"_BLANK", "_HATCH11", "_LINE_2"},
        {"GR", "GRID_1"},
        {"_GR", "_GRID_1"},
        {"HELP", "UT16"},
        {"_HELP", "_UT16"},
        {"BELQUIST", "VANTORIS"},
        {"_BELQUIST", "_VANTORIS"},
        {"OSNMID", "SNAP10"},
        {"_MSNAPS", "_SNAP_1"},
        {"_OSNAPP", "_OSNINT"},
        {"_OSNCEN", "_SNAP10"},
        {"_SNAP_3", "_SNAP_8"},
    };
}

std::vector<std::string> backgroundOnlyNames() { return {"BLANK", "HATCH11", "LINE_2"}; }

}  // namespace icons_test
