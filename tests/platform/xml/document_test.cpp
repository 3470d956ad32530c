/*
 * Checks the XML document tree: names, navigation, moving and removing nodes, parsing, fragments,
 * imports and very deep nesting. Tests build a tree by hand or get one from Document::Parse, then
 * read it back through Node handles or as the text that Xml returns. Creating a node does not
 * place it; it appears in the output only once it hangs below the document. Misuse must throw
 * Error and bad text ParseError, and several tests then look at the tree again to show that it was
 * left alone.
 */
#include <orvo/platform/xml/document.h>

#include <gtest/gtest.h>

#include <orvo/platform/xml/errors.h>
#include <orvo/platform/xml/serializer.h>

namespace orvo::xml {
namespace {

// The declaration is left out so that expected strings begin at the content, and comments are
// switched on because some tests look for them.
std::string Xml(const Document& doc) {
  WriteOptions o;
  o.xmlDeclaration = false;
  o.comments = true;
  return SerializeDocument(doc, o);
}

TEST(Document, ElementNamesAreChecked) {
  Document doc;
  // A prefix is refused along with plain syntax errors, and so is "\xC3", a UTF-8 lead byte with
  // nothing after it. The complete sequences in the good list pass.
  for (const char* bad : {"", "a:b", "1a", "a b", "-a", "<a", "a>", "\xC3"}) {
    EXPECT_THROW(doc.CreateElement(bad), Error) << bad;
  }
  for (const char* good : {"a", "_a", "a-b.c_1", "caf\xC3\xA9", "\xE4\xB8\xAD"}) {
    EXPECT_NO_THROW(doc.CreateElement(good)) << good;
  }
  Node e = doc.CreateElement("e");
  // "xmlns" would write a namespace declaration, so it is no valid attribute name here.
  for (const char* bad : {"", "xmlns", "a:b", "1", "a=b"}) {
    EXPECT_THROW(e.SetAttribute(bad, "v"), Error) << bad;
  }
}

TEST(Document, HandlesAndNavigation) {
  Document doc;
  Node r = doc.CreateElement("r", "urn:r");
  EXPECT_FALSE(doc.DocumentElement());
  doc.SetDocumentElement(r);
  Node a = r.AppendChild(doc.CreateElement("a"));
  Node b = r.AppendChild(doc.CreateElement("b"));
  EXPECT_EQ(doc.DocumentElement(), r);
  EXPECT_EQ(doc.FirstChild(), r);
  // The document element reports no parent although it is attached, so an empty parent alone does
  // not mean that a node is detached.
  EXPECT_FALSE(r.Parent());
  EXPECT_EQ(a.Parent(), r);
  EXPECT_EQ(r.FirstChild(), a);
  EXPECT_EQ(r.LastChild(), b);
  EXPECT_EQ(a.NextSibling(), b);
  EXPECT_EQ(b.PreviousSibling(), a);
  EXPECT_EQ(r.NamespaceUri(), "urn:r");
  EXPECT_EQ(r.Type(), NodeType::kElement);
  EXPECT_EQ(r.LocalName(), "r");
  EXPECT_EQ(r.Prefix(), "");
  // Navigating from an empty handle gives another empty handle, so chains need no checks between
  // steps. Asking for its type or changing it throws.
  EXPECT_FALSE(Node().FirstChild());
  EXPECT_THROW(Node().Type(), Error);
  EXPECT_THROW(Node().SetText("x"), Error);
}

TEST(Document, AppendChildMovesAndRefusesCycles) {
  Document doc;
  Node r = doc.CreateElement("r");
  doc.SetDocumentElement(r);
  Node a = r.AppendChild(doc.CreateElement("a"));
  Node b = r.AppendChild(doc.CreateElement("b"));
  b.AppendChild(a);  // moves a under b
  EXPECT_EQ(Xml(doc), "<r><b><a/></b></r>");
  EXPECT_THROW(a.AppendChild(b), Error);
  EXPECT_THROW(a.AppendChild(a), Error);
  // r is two levels above a by now, so the check has to follow the whole chain of ancestors.
  EXPECT_THROW(a.AppendChild(r), Error);
  Document other;
  // A node belongs to the document that created it; ImportNode makes a copy for another one.
  EXPECT_THROW(r.AppendChild(other.CreateElement("x")), Error);
  EXPECT_THROW(r.AppendChild(Node()), Error);
  // Replaces all children with a single text node, which in turn accepts no children.
  r.SetText("t");
  EXPECT_THROW(r.FirstChild().AppendChild(doc.CreateElement("x")), Error);
  EXPECT_FALSE(b.Parent());  // replaced content is detached
  EXPECT_EQ(Xml(doc), "<r>t</r>");
}

TEST(Document, RemoveChildDetachesOnlyAChild) {
  Document doc;
  Node r = doc.CreateElement("r");
  doc.SetDocumentElement(r);
  Node a = r.AppendChild(doc.CreateElement("a"));
  Node b = r.AppendChild(doc.CreateElement("b"));
  Node c = b.AppendChild(doc.CreateElement("c"));
  EXPECT_THROW(r.RemoveChild(c), Error);  // a grandchild
  EXPECT_THROW(r.RemoveChild(Node()), Error);
  // The handle stays usable after removal, since the node is detached and not destroyed.
  r.RemoveChild(a);
  EXPECT_FALSE(a.Parent());
  EXPECT_EQ(Xml(doc), "<r><b><c/></b></r>");
  b.AppendChild(a);  // and it can be appended again
  EXPECT_EQ(Xml(doc), "<r><b><c/><a/></b></r>");
}

TEST(Document, DocumentLevel) {
  Document doc;
  Node first = doc.CreateElement("first");
  Node second = doc.CreateElement("second");
  doc.AppendChild(first);
  EXPECT_THROW(doc.AppendChild(second), Error);
  // AppendChild refuses a second element, while this call swaps out the one in place.
  doc.SetDocumentElement(second);
  EXPECT_EQ(doc.DocumentElement(), second);
  EXPECT_FALSE(first.Parent());
  // This is what proves the swap: first would have no parent even if it were still the document
  // element.
  EXPECT_EQ(Xml(doc), "<second/>");
  // A parsed comment may stand at the top level; text may not.
  Document parsed = Document::Parse("<!--c--><r>t</r>");
  Node comment = doc.ImportNode(parsed.FirstChild());
  doc.AppendChild(comment);
  EXPECT_EQ(Xml(doc), "<second/><!--c-->");
  // Importing text works; only its place at the top level is refused.
  Node text = doc.ImportNode(parsed.DocumentElement().FirstChild());
  EXPECT_EQ(text.Type(), NodeType::kText);
  EXPECT_THROW(doc.AppendChild(text), Error);
}

TEST(Document, TextGathersDescendants) {
  // Pieces are joined in document order with CDATA and references resolved: x, y, <z>, & and w.
  // The empty c adds nothing.
  Document doc = Document::Parse("<a>x<b>y<![CDATA[<z>]]></b>&amp;<c/>w</a>");
  EXPECT_EQ(doc.DocumentElement().Text(), "xy<z>&w");
  EXPECT_EQ(doc.DocumentElement().FirstChild().NextSibling().Text(), "y<z>");
}

TEST(Document, ParseKeepsNamesNamespacesAndAttributes) {
  // The raw literal is interrupted for the two bytes of the accented letter, because escapes are
  // not processed inside it.
  Document doc = Document::Parse(
      R"(<?xml version="1.0" encoding="ISO-8859-1"?><p:a xmlns:p="urn:p" xmlns="urn:d" p:x="1" y="&lt;"><b/><p:c>caf)"
      "\xC3\xA9"
      R"(</p:c></p:a>)");
  Node a = doc.DocumentElement();
  EXPECT_EQ(a.Name(), "p:a");
  EXPECT_EQ(a.LocalName(), "a");
  EXPECT_EQ(a.Prefix(), "p");
  EXPECT_EQ(a.NamespaceUri(), "urn:p");
  EXPECT_EQ(a.GetAttribute("p:x"), "1");
  EXPECT_EQ(a.GetAttribute("y"), "<");
  // Attributes are found by their qualified name, so "x" does not match "p:x".
  EXPECT_FALSE(a.GetAttribute("x"));
  // Declarations form a chain of their own in source order, which is why the loop over attributes
  // below counts 2 and not 4.
  NamespaceDeclaration d = a.FirstNamespaceDeclaration();
  ASSERT_TRUE(d);
  EXPECT_EQ(d.Prefix(), "p");
  EXPECT_EQ(d.Uri(), "urn:p");
  ASSERT_TRUE(d.Next());
  EXPECT_EQ(d.Next().Prefix(), "");
  EXPECT_EQ(d.Next().Uri(), "urn:d");
  EXPECT_EQ(a.FirstChild().NamespaceUri(), "urn:d");
  // Already decoded text: the declared ISO-8859-1 is ignored.
  EXPECT_EQ(a.LastChild().Text(), "caf\xC3\xA9");
  int count = 0;
  for (Attribute at = a.FirstAttribute(); at; at = at.Next()) ++count;
  EXPECT_EQ(count, 2);
}

TEST(Document, ParseRefusesBadText) {
  using namespace std::string_literals;
  // The s suffix keeps the embedded zero bytes; without it the string would end at the first one.
  const std::string cases[] = {
      "", "<a>", "<a></b>", "text", "<a/><b/>", "<!DOCTYPE a><a/>", "<a>&nbsp;</a>",
      // Signatures of other encodings: the text is UTF-8, whatever it looks like.
      "\xFF\xFE<\0a\0/\0>\0"s, "\xFE\xFF\0<\0a\0/\0>"s, "<\0a\0/\0>\0"s,
      "\x4C\x6F\xA7\x94\x93\x40\xA5\x85\x99\xA2\x89\x96\x95\x7E\x7F\xF1\x4B\xF0\x7F\x6F\x6E\x4C\x81\x61\x6E",
  };
  for (const std::string& bad : cases) {
    EXPECT_THROW(Document::Parse(bad), ParseError) << ::testing::PrintToString(bad);
  }
}

TEST(Document, AppendFragment) {
  Document doc;
  Node root = doc.CreateElement("Root", "urn:r");
  doc.SetDocumentElement(root);
  Node item = root.AppendChild(doc.CreateElement("Item", "urn:r"));
  // The fragment does not inherit the default namespace of its target. Description ends up in no
  // namespace, and the output needs xmlns="" to say so below urn:r.
  Node added = doc.AppendFragment(item, "<Description><b>bold</b> &amp; more</Description>");
  EXPECT_EQ(added.Name(), "Description");
  EXPECT_EQ(added.Parent(), item);
  EXPECT_EQ(Xml(doc),
            R"(<Root xmlns="urn:r"><Item><Description xmlns=""><b>bold</b> &amp; more</Description></Item></Root>)");

  // Text that is not well-formed leaves the target as it was.
  EXPECT_THROW(doc.AppendFragment(item, "<Description>"), ParseError);
  EXPECT_THROW(doc.AppendFragment(item, "plain text"), ParseError);
  // Together with the next check this shows that item still has exactly one child after both
  // failures.
  EXPECT_EQ(item.FirstChild(), added);
  EXPECT_FALSE(added.NextSibling());

  // The first top-level node is taken, whatever it is; the declaration is no node.
  EXPECT_EQ(doc.AppendFragment(item, "<?xml version=\"1.0\"?><x/>").Name(), "x");
  EXPECT_EQ(doc.AppendFragment(item, "<!--c--><y/>").Type(), NodeType::kComment);
  EXPECT_EQ(doc.AppendFragment(item, "<?t d?><z/>").Type(), NodeType::kProcessingInstruction);

  Document other;
  EXPECT_THROW(doc.AppendFragment(other.CreateElement("o"), "<x/>"), Error);
}

TEST(Document, ImportedCopyOutlivesItsSource) {
  Document doc;
  Node root = doc.CreateElement("r");
  doc.SetDocumentElement(root);
  {
    Document source = Document::Parse(R"(<a k="v"><b>t</b><!--c--><?p d?></a>)");
    // The source is destroyed at the end of this block, so the copy must share nothing with it,
    // down to attributes, comments and processing instructions.
    root.AppendChild(doc.ImportNode(source.DocumentElement()));
  }
  EXPECT_EQ(Xml(doc), R"(<r><a k="v"><b>t</b><!--c--><?p d?></a></r>)");
}

TEST(Document, HandlesSurviveAMove) {
  Document doc;
  Node root = doc.CreateElement("r");
  doc.SetDocumentElement(root);
  Document moved = std::move(doc);
  // root was obtained before the move and now works on the tree held by moved, so a handle may not
  // depend on the address of the Document object.
  root.AppendChild(moved.CreateElement("c"));
  EXPECT_EQ(Xml(moved), "<r><c/></r>");
}

TEST(Document, DeepTreesNeedNoRecursion) {
  Document doc;
  Node n = doc.CreateElement("d");
  doc.SetDocumentElement(n);
  // Each new element goes inside the previous one, giving 100001 nested levels with the outermost.
  for (int i = 0; i < 100000; ++i) n = n.AppendChild(doc.CreateElement("d"));
  n.SetText("x");
  const std::string xml = Xml(doc);
  // Each level writes 3 characters for its start tag and 4 for its end tag, plus the single x:
  // 700008. Without that text the innermost element would be written as an empty tag.
  EXPECT_EQ(xml.size(), 100001 * 3 + 100001 * 4 + 1);
  Document copy;
  // Import, output, text gathering and destruction all meet the full depth, where one call per
  // level could exhaust the stack.
  copy.SetDocumentElement(copy.ImportNode(doc.DocumentElement()));
  EXPECT_EQ(Xml(copy), xml);
  EXPECT_EQ(copy.DocumentElement().Text(), "x");
}

}  // namespace
}  // namespace orvo::xml
