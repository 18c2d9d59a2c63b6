// The library's manifest (type 24, identifier 2) as the host reads it: its
// bytes, and the document that libxml2 parses from them.
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support.h"

namespace icons_test {
namespace {

// The root element is expected in the v1 namespace and everything below it in v3, so the two are
// compared separately.
constexpr const char* kAsmV1 = "urn:schemas-microsoft-com:asm.v1";
constexpr const char* kAsmV3 = "urn:schemas-microsoft-com:asm.v3";

// Lets unique_ptr release the parsed document. xmlFreeDoc frees the whole tree, so node pointers
// taken from it are valid only while the document's owner lives.
struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

// A null string becomes an empty one, so a missing value fails a comparison instead of crashing
// the test.
std::string text(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

// Skips text and comment nodes, so a count of the result is a count of elements alone.
std::vector<xmlNode*> childElements(xmlNode* node) {
    std::vector<xmlNode*> out;
    for (xmlNode* c = node->children; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE) out.push_back(c);
    return out;
}

// Keeps document order, so comparing the result also fixes the order of the attributes. Namespace
// declarations do not appear, because libxml2 keeps them apart from the properties.
std::vector<std::string> attributeNames(xmlNode* node) {
    std::vector<std::string> out;
    for (xmlAttr* a = node->properties; a != nullptr; a = a->next) out.push_back(text(a->name));
    return out;
}

// xmlGetNoNsProp returns an allocated string that the caller must free, so it is copied first. An
// absent attribute reads as empty, just like one with an empty value; the tests compare the
// attribute names first to tell them apart.
std::string attribute(xmlNode* node, const char* name) {
    xmlChar* value = xmlGetNoNsProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string out = text(value);
    xmlFree(value);
    return out;
}

std::string ns(xmlNode* node) { return node->ns ? text(node->ns->href) : ""; }

class ManifestTest : public ::testing::Test {
protected:
    // The library is local to this function; the tests work on the bytes moved into the fixture.
    void SetUp() override {
        Library library(VARDEL_ICONS_DLL);
        ASSERT_TRUE(library.valid()) << "error " << library.error();
        auto bytes = library.resource(MAKEINTRESOURCEW(2), RT_MANIFEST);
        ASSERT_TRUE(bytes.has_value()) << "error " << library.lastError();
        bytes_ = std::move(*bytes);
    }
    std::vector<std::uint8_t> bytes_;
};

TEST_F(ManifestTest, IsUtf8WithCrLfAndNoByteOrderMark) {
    const std::string s(bytes_.begin(), bytes_.end());
    // With fewer than three bytes the comparison below would pass without having proved anything.
    ASSERT_GE(s.size(), 3u);
    EXPECT_NE(s.substr(0, 3), "\xEF\xBB\xBF");
    const std::string declaration =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
    EXPECT_EQ(s.substr(0, declaration.size()), declaration);
    // Each half of a line end looks for its partner, so both a lone LF and a lone CR are caught.
    // In CR CR LF, for example, the first CR fails because another CR follows it.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n') {
            EXPECT_TRUE(i > 0 && s[i - 1] == '\r') << "bare LF at " << i;
        }
        if (s[i] == '\r') {
            EXPECT_TRUE(i + 1 < s.size() && s[i + 1] == '\n') << "bare CR at " << i;
        }
    }
    EXPECT_EQ(s.find('\0'), std::string::npos);
}

TEST_F(ManifestTest, AsksForTheInvokersRightsAndNamesNoDependency) {
    // The parser may not fetch anything from the network, and it drops blank text nodes between
    // elements.
    const std::unique_ptr<xmlDoc, DocFree> doc(
        xmlReadMemory(reinterpret_cast<const char*>(bytes_.data()), static_cast<int>(bytes_.size()),
                      "manifest.xml", nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS));
    ASSERT_NE(doc, nullptr) << "not well-formed XML";
    EXPECT_EQ(text(doc->version), "1.0");
    EXPECT_EQ(text(doc->encoding), "UTF-8");
    // libxml2 reports standalone="yes" as 1; "no" and a missing declaration give other values.
    EXPECT_EQ(doc->standalone, 1);

    // assembly > trustInfo > security > requestedPrivileges >
    // requestedExecutionLevel, each the only element in its parent.
    xmlNode* assembly = xmlDocGetRootElement(doc.get());
    ASSERT_NE(assembly, nullptr);
    EXPECT_EQ(text(assembly->name), "assembly");
    EXPECT_EQ(ns(assembly), kAsmV1);
    EXPECT_EQ(attributeNames(assembly), std::vector<std::string>{"manifestVersion"});
    EXPECT_EQ(attribute(assembly, "manifestVersion"), "1.0");

    xmlNode* node = assembly;
    for (const char* name : {"trustInfo", "security", "requestedPrivileges",
                             "requestedExecutionLevel"}) {
        SCOPED_TRACE(name);
        const auto children = childElements(node);
        // Exactly one child at each level is also what rules out a dependency element beside
        // trustInfo. The check is fatal because the next line takes the first child.
        ASSERT_EQ(children.size(), 1u) << "in " << text(node->name);
        node = children[0];
        EXPECT_EQ(text(node->name), name);
        EXPECT_EQ(ns(node), kAsmV3);
    }
    EXPECT_EQ(node->children, nullptr) << "requestedExecutionLevel is not empty";
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(attributeNames(node), (std::vector<std::string>{"level", "uiAccess"}));
    EXPECT_EQ(attribute(node, "level"), "asInvoker");
    EXPECT_EQ(attribute(node, "uiAccess"), "false");
}

}  // namespace
}  // namespace icons_test
