// EXIF, XMP and IPTC through the tool: the orientation, size and
// resolution they state brought up to date, thumbnails that no longer show
// the picture left out, XMP kept across formats and Photoshop's resources
// (IPTC, rights) JPEG to JPEG.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include "tests/tool/metadata_fixture.h"
#include "tests/tool/tool_fixture.h"
#include "tools/rawtransform/codecs/png_raw_profile.h"
#include "tools/rawtransform/metadata/exif.h"
#include "tools/rawtransform/metadata/metadata.h"
#include "tools/rawtransform/metadata/photoshop_resources.h"
#include "tools/rawtransform/metadata/xmp.h"

namespace {

using tooltest::ExifContents;
using tooltest::ExifRecipe;
using tooltest::kLong;
using tooltest::kRational;
using tooltest::kShort;
using tooltest::Samples;
using tooltest::ScratchDirectory;
using tooltest::ToolRun;
using tooltest::operator+;

// Both the prefix that withJpegMarkers writes and the one that markerBodies searches for are built
// from this array. The terminating NUL is part of the marker's signature, so the length has to
// come from sizeof and not from strlen.
const char kXmpNamespace[] = "http://ns.adobe.com/xap/1.0/";

// sizeof counts the terminating NUL, so the string is 29 bytes: 28 characters of namespace and the
// NUL. Constructing it from the pointer alone would stop before the NUL and the signature would be
// one byte short.
std::string xmpNamespaceWithNul() { return std::string(kXmpNamespace, sizeof kXmpNamespace); }

// An empty part is found in any text, so callers pass a non-empty one for the check to mean
// something.
bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// ---- XMP on its own ------------------------------------------------------------

std::string packet(const std::string &body) {
    // The same wrapper goes around the input and the expected text, so a comparison of whole
    // packets also shows that the bytes outside the body were left as they were. It states no tiff
    // or exif property itself, so whatever the update changes lies in the body.
    return "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
           "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>" +
           body + "</rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
}

// The bindings matter as much as the prefixes: the cases below expect a property to be changed
// only where its prefix is bound to one of these two namespaces.
const char kTiffAndExif[] = "xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"";

TEST(ToolXmp, TheStatedOrientationSizeAndResolutionFollowThePixels) {
    const std::string d = std::string("<rdf:Description rdf:about='' ") + kTiffAndExif;
    const struct {
        const char *name;
        std::string in, out;
        bool keepOrientation, quarterTurn;
    } cases[] = {
        {"attributes, either quote",
         d + " tiff:Orientation=\"6\" tiff:ImageWidth=\"640\" tiff:ImageLength='427'\n exif:PixelXDimension = \"640\" "
             "exif:PixelYDimension=\"427\" tiff:XResolution=\"300/1\" tiff:YResolution=\"72/1\"/>",
         d + " tiff:Orientation=\"1\" tiff:ImageWidth=\"30\" tiff:ImageLength='20'\n exif:PixelXDimension = \"30\" "
             "exif:PixelYDimension=\"20\" tiff:XResolution=\"72/1\" tiff:YResolution=\"300/1\"/>",
         false, true},
        {"elements",
         d + "><tiff:Orientation>8</tiff:Orientation><exif:PixelXDimension>640</exif:PixelXDimension>"
             "<exif:PixelYDimension rdf:datatype='int'>427</exif:PixelYDimension></rdf:Description>",
         d + "><tiff:Orientation>1</tiff:Orientation><exif:PixelXDimension>30</exif:PixelXDimension>"
             "<exif:PixelYDimension rdf:datatype='int'>20</exif:PixelYDimension></rdf:Description>",
         false, false},
        {"another prefix",
         "<rdf:Description xmlns:t='http://ns.adobe.com/tiff/1.0/' t:Orientation='3' t:ImageWidth='9'/>",
         "<rdf:Description xmlns:t='http://ns.adobe.com/tiff/1.0/' t:Orientation='1' t:ImageWidth='30'/>", false, false},
        {"orientation kept",
         d + " tiff:Orientation=\"6\" tiff:ImageWidth=\"640\" tiff:XResolution=\"300/1\"/>",
         d + " tiff:Orientation=\"6\" tiff:ImageWidth=\"30\" tiff:XResolution=\"300/1\"/>", true, true},
        {"the prefix bound elsewhere, a longer name, children",
         "<rdf:Description xmlns:tiff='http://example.com/tiff/' tiff:Orientation='6'/>"
         "<rdf:Description xmlns:exif='http://ns.adobe.com/exif/1.0/' myexif:PixelXDimension='5'>"
         "<exif:PixelYDimension><rdf:Seq><rdf:li>7</rdf:li></rdf:Seq></exif:PixelYDimension>"
         "<exif:PixelXDimensionX>4</exif:PixelXDimensionX></rdf:Description>",
         "<rdf:Description xmlns:tiff='http://example.com/tiff/' tiff:Orientation='6'/>"
         "<rdf:Description xmlns:exif='http://ns.adobe.com/exif/1.0/' myexif:PixelXDimension='5'>"
         "<exif:PixelYDimension><rdf:Seq><rdf:li>7</rdf:li></rdf:Seq></exif:PixelYDimension>"
         "<exif:PixelXDimensionX>4</exif:PixelXDimensionX></rdf:Description>",
         false, true},
        {"a '>' in an attribute, a comment, CDATA",
         d + "><!-- tiff:Orientation='6' --><exif:PixelXDimension tiff:ImageLength='>1'>640</exif:PixelXDimension>"
             "<tiff:ImageWidth><![CDATA[5]]></tiff:ImageWidth></rdf:Description>",
         d + "><!-- tiff:Orientation='6' --><exif:PixelXDimension tiff:ImageLength='20'>30</exif:PixelXDimension>"
             "<tiff:ImageWidth><![CDATA[5]]></tiff:ImageWidth></rdf:Description>",
         false, false},
        {"nothing stated", d + "/>", d + "/>", false, true},
        {"cut short", d + " tiff:Orientation=\"6", d + " tiff:Orientation=\"6", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string xmp = packet(c.in);
        rawtransform::XmpChanges changes;
        changes.width = 30;
        changes.height = 20;
        changes.keepOrientation = c.keepOrientation;
        changes.quarterTurn = c.quarterTurn;
        rawtransform::updateXmpForNewPixels(xmp, changes);
        EXPECT_EQ(xmp, packet(c.out));
    }
}

// ---- EXIF on its own ---------------------------------------------------------

ExifRecipe cameraExif(bool bigEndian, uint32_t orientation) {
    ExifRecipe recipe;
    recipe.bigEndian = bigEndian;
    recipe.ifd0 = {{0x0112, kShort, {orientation}},
                 {0x011a, kRational, {300, 1}},
                 {0x011b, kRational, {150, 1}},
                 {0x0128, kShort, {2}},
                 {0x0131, kLong, {7}}};
    recipe.exif = {{0xa002, kShort, {40}}, {0xa003, kLong, {30}}};
    recipe.thumbnail = {0xff, 0xd8, 0xff, 0xd9, 1, 2, 3, 4, 5, 6};
    return recipe;
}
// Hostile packets: hundreds of thousands of stated values, and as many
// prefixes bound to the TIFF namespace, each used. An editor that matches
// every prefix against every value, or moves the packet's tail for each
// replacement, takes minutes on these; one pass takes well under a second.
// The bound is a watchdog, generous enough for a loaded machine under the
// sanitizers, not a measure of speed.
TEST(ToolXmp, APacketOfManyValuesAndPrefixesIsEditedInOnePass) {
    // Each value in a description of its own, long enough that moving the
    // packet's tail for each one would move ten terabytes.
    const std::string about = " rdf:about='" + std::string(100, 'a') + "'";
    std::string manyValues, manyPrefixes, editedValues, editedPrefixes;
    for (int i = 0; i < 400000; ++i) {
        manyValues += "<rdf:Description" + about + " tiff:ImageWidth='640'/>";
        editedValues += "<rdf:Description" + about + " tiff:ImageWidth='30'/>";
    }
    for (int i = 0; i < 200000; ++i) {
        const std::string prefix = "t" + std::to_string(i);
        manyPrefixes += "<rdf:Description xmlns:" + prefix + "='http://ns.adobe.com/tiff/1.0/' " + prefix +
                        ":ImageLength='427'/>";
        editedPrefixes += "<rdf:Description xmlns:" + prefix + "='http://ns.adobe.com/tiff/1.0/' " + prefix +
                          ":ImageLength='20'/>";
    }
    const struct {
        const char *name;
        std::string in, out;
    } cases[] = {
        {"many values", "<rdf:Description " + std::string(kTiffAndExif) + "/>" + manyValues,
         "<rdf:Description " + std::string(kTiffAndExif) + "/>" + editedValues},
        {"many prefixes", manyPrefixes, editedPrefixes},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                alarm(60);
                std::string xmp = packet(c.in);
                rawtransform::XmpChanges changes;
                changes.width = 30;
                changes.height = 20;
                changes.keepOrientation = false;
                rawtransform::updateXmpForNewPixels(xmp, changes);
                exit(xmp == packet(c.out) ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}


// Runs the eight combinations of byte order, quarter turn and kept orientation, since the three
// are meant to act independently: the orientation depends only on keep, the resolutions only on
// quarterTurn.
TEST(ToolExif, ResolutionSwapsOnAQuarterTurnAndTheThumbnailIsCutOff) {
    for (bool bigEndian : {false, true}) {
        for (bool quarterTurn : {false, true}) {
            for (bool keep : {false, true}) {
                SCOPED_TRACE(std::string(bigEndian ? "big-endian" : "little-endian") + (quarterTurn ? ", quarter turn" : "") +
                             (keep ? ", orientation kept" : ""));
                ExifRecipe recipe = cameraExif(bigEndian, 6);
                // Encoded while the recipe still holds its thumbnail; the recipe is emptied of it
                // only afterwards, to measure the same block without one.
                std::vector<uint8_t> block = tooltest::exifBytes(recipe);
                recipe.thumbnail.clear();
                // The expected length after the update: a block that never had IFD1 or a
                // thumbnail, otherwise made from the same entries.
                const size_t withoutThumbnail = tooltest::exifBytes(recipe).size();
                rawtransform::ExifChanges changes;
                changes.quarterTurn = quarterTurn;
                changes.keepOrientation = keep;
                std::string problem;
                bool dropped = false;
                // The new size is passed as given, 30 x 40, and replaces the stored 40 x 30
                // whether or not a quarter turn is set. An assertion is used because the block is
                // not worth reading after a failure.
                ASSERT_TRUE(rawtransform::updateExifForNewPixels(block, 30, 40, &problem, changes, &dropped)) << problem;
                EXPECT_TRUE(dropped);
                const ExifContents c = tooltest::readExif(block);
                ASSERT_TRUE(c.ok);
                EXPECT_EQ(c.ifd0.at(0x0112), std::vector<uint32_t>{keep ? 6u : 1u});
                // XResolution takes YResolution's 150/1 on a quarter turn, and YResolution takes
                // 300/1 in return. The denominator is checked too, since the whole rational moves.
                EXPECT_EQ(c.ifd0.at(0x011a), (std::vector<uint32_t>{quarterTurn ? 150u : 300u, 1}));
                EXPECT_EQ(c.ifd0.at(0x011b), (std::vector<uint32_t>{quarterTurn ? 300u : 150u, 1}));
                // An entry outside the update's concern keeps its value.
                EXPECT_EQ(c.ifd0.at(0x0131), std::vector<uint32_t>{7});
                EXPECT_EQ(c.exif.at(0xa002), std::vector<uint32_t>{30});
                EXPECT_EQ(c.exif.at(0xa003), std::vector<uint32_t>{40});
                // Zero in the next-IFD field of IFD0 means that no IFD1 follows, so a reader no
                // longer looks for a thumbnail.
                EXPECT_EQ(c.ifd1Offset, 0u);
                // IFD1 and the thumbnail lay at the end of the block, so they are cut off and not
                // just unlinked.
                EXPECT_EQ(block.size(), withoutThumbnail);
            }
        }
    }
}

// A thumbnail that does not end the block, or IFD1 beside values of IFD0,
// is unlinked and its bytes left; a resolution of the wrong type makes the
// block damaged, as the other tags do.
TEST(ToolExif, AThumbnailAmongOtherDataIsOnlyUnlinked) {
    std::vector<uint8_t> block = tooltest::exifBytes(cameraExif(false, 1));
    // The offset at which the appended string will start, taken before the insert makes the block
    // longer.
    const uint32_t past = static_cast<uint32_t>(block.size());
    // Four letters and the NUL that ends an EXIF ASCII value. Being five bytes, the value does not
    // fit in an entry's four-byte field and has to be stored by offset.
    block.insert(block.end(), {'a', 'b', 'c', 'd', 0});
    // IFD0's fifth entry (0x0131) becomes five ASCII characters after the thumbnail.
    const size_t software = 8 + 2 + 12 * 4;
    // An entry holds its tag in bytes 0 to 1, type in 2 to 3, count in 4 to 7 and value or offset
    // in 8 to 11. Type 2 is ASCII. Setting the low byte is enough here, because the block is
    // little-endian and the old type and count are small.
    block[software + 2] = 2;
    block[software + 4] = 5;
    // Writes the offset lowest byte first, to match the little-endian block. IFD0 now refers to
    // bytes behind the thumbnail, so cutting the block at the thumbnail would lose them.
    for (int i = 0; i < 4; ++i) block[software + 8 + i] = static_cast<uint8_t>(past >> (8 * i));
    const size_t size = block.size();
    std::string problem;
    bool dropped = false;
    ASSERT_TRUE(rawtransform::updateExifForNewPixels(block, 1, 1, &problem, rawtransform::ExifChanges(), &dropped)) << problem;
    EXPECT_TRUE(dropped);
    // The length must not change: the thumbnail is reported as dropped, yet its bytes stay so that
    // the string behind them keeps its offset.
    EXPECT_EQ(block.size(), size);
    EXPECT_EQ(tooltest::readExif(block).ifd1Offset, 0u);

    // Index 1 is XResolution. It is replaced by a SHORT where a RATIONAL is expected, while its
    // tag and place in the order stay the same.
    ExifRecipe wrongType = cameraExif(false, 1);
    wrongType.ifd0[1] = {0x011a, kShort, {300}};
    block = tooltest::exifBytes(wrongType);
    EXPECT_FALSE(rawtransform::updateExifForNewPixels(block, 1, 1, &problem));
    // The message has to name the offending tag, in upper-case hexadecimal.
    EXPECT_TRUE(contains(problem, "0x011A")) << problem;
}

// A moved thumbnail goes where the old one was when that ended the block,
// else after everything, the old bytes left; IFD1 gives its place and
// length. One that would pass the marker's room is refused, the block
// untouched.
TEST(ToolExif, AMovedThumbnailTakesTheOldOnesPlaceOrFollowsTheBlock) {
    const std::vector<uint8_t> moved = {0xff, 0xd8, 7, 7, 7, 0xff, 0xd9};
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        std::vector<uint8_t> block = tooltest::exifBytes(cameraExif(bigEndian, 6));
        const uint32_t offset = tooltest::readExif(block).ifd1.at(0x0201)[0];
        std::vector<uint8_t> thumbnail;
        ASSERT_TRUE(rawtransform::exifThumbnail(block, &thumbnail));
        EXPECT_EQ(thumbnail, cameraExif(bigEndian, 6).thumbnail);
        ASSERT_TRUE(rawtransform::replaceExifThumbnail(block, moved, 8, 4, true, rawtransform::kExifJpegBlockLimit));
        EXPECT_EQ(block.size(), offset + moved.size());
        ExifContents c = tooltest::readExif(block);
        ASSERT_TRUE(c.ok);
        EXPECT_EQ(c.ifd1.at(0x0201), std::vector<uint32_t>{offset});
        EXPECT_EQ(c.ifd1.at(0x0202), std::vector<uint32_t>{static_cast<uint32_t>(moved.size())});
        ASSERT_TRUE(rawtransform::exifThumbnail(block, &thumbnail));
        EXPECT_EQ(thumbnail, moved);
        EXPECT_EQ(c.ifd0.at(0x0112), std::vector<uint32_t>{6}) << "the rest as it was";

        // Something after the thumbnail: the moved one follows it, on an even offset.
        block.insert(block.end(), {'a', 'b', 'c'});
        const std::vector<uint8_t> before = block;
        block.push_back('d');
        ASSERT_TRUE(rawtransform::replaceExifThumbnail(block, moved, 8, 4, false, rawtransform::kExifJpegBlockLimit));
        const size_t at = (before.size() + 2) & ~size_t{1};
        c = tooltest::readExif(block);
        EXPECT_EQ(c.ifd1.at(0x0201), std::vector<uint32_t>{static_cast<uint32_t>(at)});
        ASSERT_EQ(block.size(), at + moved.size());
        EXPECT_TRUE(std::equal(before.begin() + offset, before.end(), block.begin() + offset)) << "the old bytes left";
        EXPECT_EQ(block[before.size()], 'd');

        // The moved one ends the block now: a larger one takes its place or nothing.
        const std::vector<uint8_t> full = block;
        EXPECT_FALSE(rawtransform::replaceExifThumbnail(block, std::vector<uint8_t>(moved.size() + 2, 1), 8, 4, false,
                                                        full.size() + 1));
        EXPECT_EQ(block, full);
        EXPECT_TRUE(rawtransform::replaceExifThumbnail(block, std::vector<uint8_t>(moved.size() + 1, 1), 8, 4, false,
                                                       full.size() + 1));
    }
    ExifRecipe none = cameraExif(false, 1);
    none.thumbnail.clear();
    std::vector<uint8_t> block = tooltest::exifBytes(none), thumbnail;
    EXPECT_FALSE(rawtransform::exifThumbnail(block, &thumbnail));
    EXPECT_FALSE(rawtransform::replaceExifThumbnail(block, {1}, 1, 1, false, rawtransform::kExifJpegBlockLimit));
}

// IFDs that share bytes would each change the other's: refused, untouched.
TEST(ToolExif, AnExifIfdInsideTheFirstIfdIsRefused) {
    ExifRecipe recipe = cameraExif(false, 6);
    // Without a thumbnail there is no IFD1, so the refusal can come only from the overlap under
    // test.
    recipe.thumbnail.clear();
    const std::vector<uint8_t> good = tooltest::exifBytes(recipe);
    // IFD0's sixth entry (0x8769) links the Exif IFD: point it at IFD0 itself, and at the value of
    // its fourth entry (ResolutionUnit's 2: two entries laid over IFD0's last ones).
    for (uint32_t at : {8u, 10u + 12 * 3 + 8}) {
        SCOPED_TRACE(at);
        std::vector<uint8_t> block = good;
        // The value field of the sixth entry: 10 + 60 + 8 = 78.
        const size_t link = 8 + 2 + 12 * 5 + 8;
        for (int i = 0; i < 4; ++i) block[link + i] = static_cast<uint8_t>(at >> (8 * i));
        // Taken after the link is patched, so the comparison below is with what the update
        // received and not with the good block.
        const std::vector<uint8_t> before = block;
        std::string problem;
        EXPECT_FALSE(rawtransform::updateExifForNewPixels(block, 1, 1, &problem));
        EXPECT_EQ(problem, "its Exif IFD overlaps its first IFD");
        EXPECT_EQ(block, before);
    }
}

// ---- Photoshop resources on their own ------------------------------------------------

// A resource block: "8BIM", the id, the name as a Pascal string, the
// data's size and the data, name and data each padded to an even length.
std::vector<uint8_t> resource(uint16_t id, const std::string &name, const std::vector<uint8_t> &data) {
    // The tag and id make six bytes, an even number. The parity checks below on the whole string
    // therefore tell whether the name field, and later the data, needs padding.
    std::string b = "8BIM";
    b += static_cast<char>(id >> 8);
    b += static_cast<char>(id);
    // One length byte limits the name to 255 characters. An empty name is a zero length byte and a
    // padding byte, two bytes in all.
    b += static_cast<char>(name.size());
    b += name;
    if (b.size() % 2) b += '\0';
    // The size states the data without its padding: 17 bytes of data are stored as size 17 and
    // take up 18.
    const uint32_t size = static_cast<uint32_t>(data.size());
    // Photoshop resources are big-endian, so the highest byte goes first.
    for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>(size >> shift);
    b.append(data.begin(), data.end());
    if (b.size() % 2) b += '\0';
    return tooltest::bytesOfText(b);
}

std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Two datasets, each with the marker byte 0x1c, record, dataset number and a two-byte size: 2:0
// with the value 4 and 2:5 with "Title". The total of 7 + 10 = 17 bytes is odd on purpose, so that
// the resource around it needs a padding byte.
const std::vector<uint8_t> kIptc = {0x1c, 2, 0, 0, 2, 0, 4, 0x1c, 2, 5, 0, 5, 'T', 'i', 't', 'l', 'e'};

// What says something of the file stays (IPTC, its digest, the copyright
// flag and URL, the resolution), in its order; what places things on the
// pixels (thumbnails, slices, paths, guides) goes, counted.
TEST(ToolPhotoshopResources, FileResourcesAreKeptAndGeometryOnesDroppedWithTheCount) {
    const std::vector<uint8_t> iptc = resource(0x0404, "", kIptc);
    const std::vector<uint8_t> digest = resource(0x0425, "", std::vector<uint8_t>(16, 0xab));
    const std::vector<uint8_t> copyrighted = resource(0x040a, "", {1});
    const std::vector<uint8_t> url = resource(0x040b, "", tooltest::bytesOfText("https://example.com/rights"));
    // 300 dpi across (pixels per inch, shown in inches), 150 down (shown in cm).
    const std::vector<uint8_t> resolution =
        resource(0x03ed, "a", {1, 0x2c, 0, 0, 0, 1, 0, 1, 0, 0x96, 0, 0, 0, 1, 0, 2});
    const std::vector<uint8_t> turnedResolution =
        resource(0x03ed, "a", {0, 0x96, 0, 0, 0, 1, 0, 2, 1, 0x2c, 0, 0, 0, 1, 0, 1});
    const std::vector<uint8_t> thumbnail = resource(0x040c, "thumb", {1, 2, 3});
    const std::vector<uint8_t> slices = resource(0x041a, "", {0, 0, 0, 6});
    const std::vector<uint8_t> path = resource(0x07d0, "Path 1", std::vector<uint8_t>(26, 0));
    const std::vector<uint8_t> guides = resource(0x0408, "", std::vector<uint8_t>(16, 0));
    const std::vector<uint8_t> all = joined({resolution, iptc, thumbnail, copyrighted, slices, url, path, guides, digest});
    for (bool quarterTurn : {false, true}) {
        SCOPED_TRACE(quarterTurn ? "quarter turn" : "no quarter turn");
        std::vector<uint8_t> kept;
        size_t dropped = 0;
        ASSERT_TRUE(rawtransform::resourcesForMovedPixels(all, quarterTurn, &kept, &dropped));
        EXPECT_EQ(kept, joined({quarterTurn ? turnedResolution : resolution, iptc, copyrighted, url, digest}));
        EXPECT_EQ(dropped, 4u);
    }

    std::vector<uint8_t> kept;
    size_t others = 0;
    std::vector<uint8_t> lastUnpadded = iptc;
    lastUnpadded.pop_back();  // 17 bytes of data, the padding byte left out
    ASSERT_TRUE(rawtransform::resourcesForMovedPixels(lastUnpadded, false, &kept, &others));
    EXPECT_EQ(kept, iptc);

    std::vector<uint8_t> tooLong = iptc;
    tooLong[11] = 200;  // more data than there is
    const std::vector<std::vector<uint8_t>> damaged = {
        tooLong, {'8', 'B', 'I', 'M', 4, 4}, joined({iptc, {'8', 'B', 'I', 'X', 4, 4, 0, 0, 0, 0, 0, 0}}),
        {'8', 'B', 'I', 'M', 4, 4, 250, 0, 0, 0, 0, 0}};
    for (const auto &d : damaged) EXPECT_FALSE(rawtransform::resourcesForMovedPixels(d, false, &kept, &others));
}

// ---- through the tool --------------------------------------------------------------

std::vector<uint8_t> photoshopBody(const std::vector<uint8_t> &resources) {
    // The explicit length 14 takes in the NUL after the 13 characters, which belongs to the APP13
    // signature.
    std::vector<uint8_t> body = tooltest::bytesOfText(std::string("Photoshop 3.0", 14));
    body.insert(body.end(), resources.begin(), resources.end());
    return body;
}

// States the same orientation and size as cameraExif(…, 6) and cameraJpeg(), so EXIF and XMP agree
// at the start. It uses single quotes, and the tests that rebuild the expected packet must do so
// too.
const std::string kCameraXmp = packet(std::string("<rdf:Description rdf:about='' ") + kTiffAndExif +
                                      " tiff:Orientation='6' exif:PixelXDimension='40' exif:PixelYDimension='30'/>");

const std::vector<uint8_t> kCopyrighted = resource(0x040a, "", {1});
const std::vector<uint8_t> kRightsUrl = resource(0x040b, "", tooltest::bytesOfText("https://example.com/rights"));

// A camera's JPEG: EXIF with Orientation 6, resolution and a thumbnail; XMP
// saying the same; IPTC, the copyright flag and a URL beside a Photoshop
// thumbnail.
std::vector<uint8_t> cameraJpeg() {
    const Samples image = tooltest::patternSamples(40, 30, 3, 8);
    const std::vector<uint8_t> plain = tooltest::encodeJpeg(image, 90);
    std::vector<uint8_t> exif = tooltest::bytesOfText(std::string("Exif\0\0", 6));
    const std::vector<uint8_t> block = tooltest::exifBytes(cameraExif(true, 6));
    exif.insert(exif.end(), block.begin(), block.end());
    return tooltest::withJpegMarkers(
        plain, {{0xe1, exif},
                {0xe1, tooltest::bytesOfText(xmpNamespaceWithNul() + kCameraXmp)},
                {0xe1, tooltest::bytesOfText(std::string("http://ns.adobe.com/xmp/extension/\0", 35) + "0123")},
                {0xed, photoshopBody(joined({resource(0x0404, "", kIptc), resource(0x040c, "", {1, 2, 3, 4}),
                                             kCopyrighted, kRightsUrl}))}});
}

TEST(ToolMetadata, JpegToJpegKeepsXmpAndIptcAndBringsThemUpToDate) {
    ScratchDirectory dir;
    tooltest::writeFile(dir.file("in.jpg"), cameraJpeg());
    const struct {
        std::vector<std::string> args;
        const char *orientation;
        uint32_t exifOrientation, width, height, xResolution;
    } cases[] = {
        // The view (30 x 40) mirrored: a quarter turn from the stored pixels.
        {{"flip"}, "1", 1, 30, 40, 150},
        // The view turned back to 40 x 30: no quarter turn in all.
        {{"rotate", "--angle", "90"}, "1", 1, 40, 30, 300},
        {{"rotate", "--angle", "90", "--keep-orientation"}, "6", 6, 30, 40, 150},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0] + " " + std::to_string(c.args.size()));
        const ToolRun run = tooltest::runTool(c.args + std::vector<std::string>{dir.file("in.jpg"), dir.file("out.jpg")});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_FALSE(contains(run.err, "no place")) << run.err;
        EXPECT_TRUE(contains(run.err, "note: " + dir.file("in.jpg") + ": its EXIF thumbnail")) << run.err;
        EXPECT_TRUE(contains(run.err, "1 Photoshop resource(s) (APP13) place things on the pixels")) << run.err;
        EXPECT_TRUE(contains(run.err, "its extended XMP (1 APP1 marker(s)) is left out")) << run.err;
        const tooltest::JpegMarkers markers = tooltest::readJpegMarkers(tooltest::readFile(dir.file("out.jpg")));

        const auto exifs = tooltest::markerBodies(markers, 0xe1, std::string("Exif\0\0", 6));
        ASSERT_EQ(exifs.size(), 1u);
        const ExifContents e = tooltest::readExif(exifs[0]);
        ASSERT_TRUE(e.ok);
        EXPECT_EQ(e.ifd0.at(0x0112), std::vector<uint32_t>{c.exifOrientation});
        EXPECT_EQ(e.ifd0.at(0x011a)[0], c.xResolution);
        EXPECT_EQ(e.exif.at(0xa002), std::vector<uint32_t>{c.width});
        EXPECT_EQ(e.ifd1Offset, 0u);

        const auto xmps = tooltest::markerBodies(markers, 0xe1, xmpNamespaceWithNul());
        ASSERT_EQ(xmps.size(), 1u);
        EXPECT_EQ(tooltest::textOfBytes(xmps[0]),
                  packet(std::string("<rdf:Description rdf:about='' ") + kTiffAndExif + " tiff:Orientation='" +
                         c.orientation + "' exif:PixelXDimension='" + std::to_string(c.width) +
                         "' exif:PixelYDimension='" + std::to_string(c.height) + "'/>"));

        const auto photoshop = tooltest::markerBodies(markers, 0xed, std::string("Photoshop 3.0", 14));
        EXPECT_EQ(photoshop, std::vector<std::vector<uint8_t>>{joined({resource(0x0404, "", kIptc), kCopyrighted, kRightsUrl})});
    }
}

// The tool follows EXIF's orientation; XMP's is set to 1 only with it. Where
// EXIF states none (no block, or one left out as damaged), the stored
// pixels are worked on and XMP's orientation stays, so a viewer that reads
// it turns OUT as it turned IN.
TEST(ToolMetadata, XmpKeepsItsOrientationWhereExifStatesNone) {
    ScratchDirectory dir;
    const std::vector<uint8_t> plain = tooltest::encodeJpeg(tooltest::patternSamples(40, 30, 3, 8), 90);
    const std::vector<uint8_t> xmp = tooltest::bytesOfText(xmpNamespaceWithNul() + kCameraXmp);
    // EXIF here says 1 while the XMP packet says 6, so the last case shows which of the two
    // decides.
    std::vector<uint8_t> uprightExif = tooltest::bytesOfText(std::string("Exif\0\0", 6));
    const std::vector<uint8_t> block = tooltest::exifBytes(cameraExif(false, 1));
    uprightExif.insert(uprightExif.end(), block.begin(), block.end());
    // Its first IFD lies beyond its end.
    const std::vector<uint8_t> damagedExif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 0xf0, 0xff, 0x0f, 0};
    // Each case puts its markers into the same plain JPEG, so the results differ only through the
    // metadata.
    const struct {
        const char *name;
        tooltest::JpegMarkers markers;
        const char *orientation;  // XMP's in OUT
    } cases[] = {
        {"XMP alone", {{0xe1, xmp}}, "6"},
        {"damaged EXIF", {{0xe1, damagedExif}, {0xe1, xmp}}, "6"},
        {"EXIF upright", {{0xe1, uprightExif}, {0xe1, xmp}}, "1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tooltest::writeFile(dir.file("in.jpg"), tooltest::withJpegMarkers(plain, c.markers));
        const ToolRun run = tooltest::runTool({"flip", dir.file("in.jpg"), dir.file("out.jpg")});
        ASSERT_EQ(run.status, 0) << run.err;
        // Had XMP's 6 been applied, the width would be 30.
        EXPECT_EQ(tooltest::decodeJpegFile(dir.file("out.jpg")).samples.width, 40) << "the stored pixels, not turned";
        const auto xmps = tooltest::markerBodies(tooltest::readJpegMarkers(tooltest::readFile(dir.file("out.jpg"))),
                                                 0xe1, xmpNamespaceWithNul());
        ASSERT_EQ(xmps.size(), 1u);
        // The stored size is still 40 x 30, so the orientation is the only value that may differ:
        // 6 where EXIF says nothing usable, 1 where EXIF was followed.
        EXPECT_EQ(tooltest::textOfBytes(xmps[0]),
                  packet(std::string("<rdf:Description rdf:about='' ") + kTiffAndExif + " tiff:Orientation='" +
                         c.orientation + "' exif:PixelXDimension='40' exif:PixelYDimension='30'/>"));
    }
}

// ---- the EXIF thumbnail moved with the picture ---------------------------------

// The w x h picture whose pixel (x, y) is `s`'s pixel from(x, y, W, H).
typedef void (*PixelSource)(int32_t x, int32_t y, int32_t W, int32_t H, int32_t *sx, int32_t *sy);
Samples remapped(const Samples &s, bool swapsSides, PixelSource from) {
    Samples out = s;
    out.width = swapsSides ? s.height : s.width;
    out.height = swapsSides ? s.width : s.height;
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x) {
            int32_t sx = 0, sy = 0;
            from(x, y, s.width, s.height, &sx, &sy);
            for (int32_t c = 0; c < s.channels; ++c) out.at(x, y, c) = s.at(sx, sy, c);
        }
    return out;
}
Samples turnedClockwise(const Samples &s) {
    return remapped(s, true, [](int32_t x, int32_t y, int32_t, int32_t H, int32_t *sx, int32_t *sy) { *sx = y, *sy = H - 1 - x; });
}
Samples transposed(const Samples &s) {
    return remapped(s, true, [](int32_t x, int32_t y, int32_t, int32_t, int32_t *sx, int32_t *sy) { *sx = y, *sy = x; });
}
Samples mirroredLeftToRight(const Samples &s) { return tooltest::mirrored(s); }

uint32_t largestDifference(const Samples &a, const Samples &b) {
    if (a.width != b.width || a.height != b.height || a.channels != b.channels) return UINT32_MAX;
    uint32_t largest = 0;
    for (size_t i = 0; i < a.values.size(); ++i) {
        const uint32_t d = a.values[i] > b.values[i] ? a.values[i] - b.values[i] : b.values[i] - a.values[i];
        largest = d > largest ? d : largest;
    }
    return largest;
}

Samples decodedJpegBytes(const ScratchDirectory &dir, const std::vector<uint8_t> &jpeg) {
    tooltest::writeFile(dir.file("thumbnail.jpg"), jpeg);
    return tooltest::decodeJpegFile(dir.file("thumbnail.jpg")).samples;
}

// The thumbnail of an EXIF block, by IFD1's offset and length; empty when none.
std::vector<uint8_t> thumbnailOf(const std::vector<uint8_t> &exif) {
    const ExifContents c = tooltest::readExif(exif);
    if (!c.ok || !c.ifd1.count(0x0201) || !c.ifd1.count(0x0202)) return {};
    const uint32_t offset = c.ifd1.at(0x0201)[0], length = c.ifd1.at(0x0202)[0];
    if (offset > exif.size() || exif.size() - offset < length) return {};
    return std::vector<uint8_t>(exif.begin() + offset, exif.begin() + offset + length);
}

// The thumbnail is decoded, moved by the plug-in as the picture is (its
// EXIF orientation first, unless kept) and encoded again; IFD1 gives its
// new place and length. Through the lossless JPEG path, the re-encoding
// one and into a PNG's eXIf.
TEST(ToolMetadata, TheExifThumbnailIsMovedAsThePictureIs) {
    ScratchDirectory dir;
    const Samples small = tooltest::smoothSamples(16, 8, 3);
    const std::vector<uint8_t> thumbnail = tooltest::encodeJpeg(small, 95);
    const Samples before = decodedJpegBytes(dir, thumbnail);
    ASSERT_EQ(before.width, 16);
    const struct {
        std::vector<std::string> args;
        uint32_t orientation;
        const char *out;
        Samples (*expected)(const Samples &);
    } cases[] = {
        {{"rotate", "--angle", "90"}, 1, "out.jpg", turnedClockwise},  // the blocks moved
        {{"flip", "--reencode"}, 6, "out.jpg", [](const Samples &s) { return mirroredLeftToRight(turnedClockwise(s)); }},
        {{"flip", "--keep-orientation"}, 6, "out.jpg", mirroredLeftToRight},
        {{"transpose"}, 1, "out.png", transposed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(tooltest::joined(c.args) + ", orientation " + std::to_string(c.orientation));
        for (bool bigEndian : {false, true}) {
            ExifRecipe recipe = cameraExif(bigEndian, c.orientation);
            recipe.thumbnail = thumbnail;
            std::vector<uint8_t> app1 = tooltest::bytesOfText(std::string("Exif\0\0", 6));
            const std::vector<uint8_t> block = tooltest::exifBytes(recipe);
            app1.insert(app1.end(), block.begin(), block.end());
            tooltest::writeFile(dir.file("in.jpg"),
                                tooltest::withJpegMarkers(tooltest::encodeJpeg(tooltest::smoothSamples(48, 32, 3), 90), {{0xe1, app1}}));
            const ToolRun run = tooltest::runTool(c.args + std::vector<std::string>{dir.file("in.jpg"), dir.file(c.out)});
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_FALSE(contains(run.err, "thumbnail")) << run.err;
            std::vector<uint8_t> exif;
            if (std::string(c.out) == "out.png") {
                const auto chunks = tooltest::chunksOfType(tooltest::readPngChunks(dir.file(c.out)), "eXIf");
                ASSERT_EQ(chunks.size(), 1u);
                exif = chunks[0];
            } else {
                const auto bodies = tooltest::markerBodies(tooltest::readJpegMarkers(tooltest::readFile(dir.file(c.out))),
                                                           0xe1, std::string("Exif\0\0", 6));
                ASSERT_EQ(bodies.size(), 1u);
                exif = bodies[0];
            }
            const std::vector<uint8_t> moved = thumbnailOf(exif);
            ASSERT_FALSE(moved.empty());
            const Samples after = decodedJpegBytes(dir, moved);
            const Samples expected = c.expected(before);
            // Encoded again at its own quality: near, and far from the thumbnail unmoved.
            EXPECT_LE(largestDifference(after, expected), 8u);
            EXPECT_GT(largestDifference(after, before), 40u);
        }
    }
}

// XMP crosses formats (PNG iTXt XML:com.adobe.xmp and JPEG APP1) without a
// warning; IPTC has no place in a PNG and is named; a packet larger than
// one APP1 marker holds is named and left out of a JPEG, kept in a PNG.
TEST(ToolMetadata, XmpCrossesFormatsAndWhatCannotIsNamed) {
    ScratchDirectory dir;
    tooltest::writeFile(dir.file("in.jpg"), cameraJpeg());
    // With --keep-orientation the flip works on the stored 40 x 30 pixels, so neither the size nor
    // the orientation changes and the packet can be compared unchanged below.
    ToolRun run = tooltest::runTool({"flip", "--keep-orientation", dir.file("in.jpg"), dir.file("out.png")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.err, "warning: " + dir.file("out.png") + ": a PNG has no place for the IPTC record")) << run.err;
    const auto itxts = tooltest::chunksOfType(tooltest::readPngChunks(dir.file("out.png")), "iTXt");
    ASSERT_EQ(itxts.size(), 1u);
    // The 22 bytes are the 17-character keyword, its NUL, the compression flag and method, both 0,
    // and the NULs of an empty language tag and an empty translated keyword.
    EXPECT_EQ(tooltest::textOfBytes(itxts[0]), std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + kCameraXmp);

    const Samples image = tooltest::patternSamples(6, 4, 3, 8);
    const std::string small = packet("<rdf:Description xmlns:tiff='http://ns.adobe.com/tiff/1.0/' tiff:ImageWidth='6'/>");
    // The filler alone is as long as the limit, so the packet with its wrapper is sure to exceed
    // it. It states no property, so the update leaves its length as it is and the size in the
    // warning can be predicted.
    const std::string large = packet("<rdf:Description>" + std::string(rawtransform::kXmpJpegPacketLimit, ' ') + "</rdf:Description>");
    for (const std::string &xmp : {small, large}) {
        SCOPED_TRACE(xmp.size());
        const std::vector<uint8_t> chunk = tooltest::bytesOfText(std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + xmp);
        tooltest::writeFile(dir.file("in.png"), tooltest::encodePngWithChunks(image, {{"iTXt", chunk}}));
        run = tooltest::runTool({"rotate", "--angle", "90", dir.file("in.png"), dir.file("out.jpg")});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_FALSE(contains(run.err, "no place")) << run.err;
        const auto xmps = tooltest::markerBodies(tooltest::readJpegMarkers(tooltest::readFile(dir.file("out.jpg"))), 0xe1,
                                                 xmpNamespaceWithNul());
        if (xmp == small) {
            // The small packet crosses without a word, not even a note.
            EXPECT_EQ(run.err, "");
            ASSERT_EQ(xmps.size(), 1u);
            // The picture is 6 x 4, so a turn by 90 degrees makes the stated width 4.
            EXPECT_TRUE(contains(tooltest::textOfBytes(xmps[0]), "tiff:ImageWidth='4'"));
        } else {
            EXPECT_TRUE(contains(run.err, "the XMP packet (" + std::to_string(large.size()) +
                                              " bytes) is larger than one JPEG marker holds (65502 bytes)"))
                << run.err;
            EXPECT_TRUE(xmps.empty());
            // in.png still holds the large packet from this pass of the loop. iTXt has no such
            // small limit, so the chunk must come back byte for byte.
            run = tooltest::runTool({"flip", dir.file("in.png"), dir.file("out.png")});
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(tooltest::chunksOfType(tooltest::readPngChunks(dir.file("out.png")), "iTXt"),
                      std::vector<std::vector<uint8_t>>{chunk});
        }
    }
}

// ImageMagick's text "Raw profile type NAME": the length, then the bytes
// in hexadecimal, 36 to a line.
std::vector<uint8_t> rawProfileText(const std::string &name, const std::vector<uint8_t> &bytes) {
    // An unsigned number has at most ten digits where it is 32 bits wide, so with the NUL it fits
    // even when it exceeds the padded width of 8.
    char length[16];
    snprintf(length, sizeof length, "%8u", static_cast<unsigned>(bytes.size()));
    // The keyword ends at the NUL, which has to be added as a counted character. The text proper
    // then starts with a line break, the name and the length on lines of their own.
    std::string text = "Raw profile type " + name + std::string(1, '\0') + "\n" + name + "\n" + length;
    for (size_t i = 0; i < bytes.size(); ++i) {
        static const char digits[] = "0123456789abcdef";
        // Also true for the first byte, which gives the line break between the length and the
        // data. With no bytes the loop adds nothing and only the final line break follows the
        // length.
        if (i % 36 == 0) text += '\n';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return tooltest::bytesOfText(text + "\n");
}

// The number of bytes decoded must match the stated length. Line lengths, blanks before the number
// and the case of the digits do not matter, and a profile of length 0 is valid.
TEST(ToolMetadata, ARawProfileIsReadOnlyAsWhole) {
    const struct {
        const char *text;
        bool ok;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"\nxmp\n       3\n3c3F78\n", true, {0x3c, 0x3f, 0x78}},
        {"\nexif\n 2\n41\n42\n", true, {0x41, 0x42}},
        {"\nxmp\n       0\n", true, {}},
        {"\nxmp\n       3\n3c3f\n", false, {}},        // cut short
        {"\nxmp\n       2\n3g3f\n", false, {}},        // not hexadecimal
        {"\nxmp\n99999999999999999999\n00", false, {}},  // a length no text holds
        {"\nxmp\n\n", false, {}},                         // no length
        {"", false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<uint8_t> bytes;
        EXPECT_EQ(rawtransform::decodeRawProfile(c.text, &bytes), c.ok);
        // What the vector holds after a failure is not tested, so callers should not rely on it.
        if (c.ok) {
            EXPECT_EQ(bytes, c.bytes);
        }
    }
}

// The profile NAME of a PNG's zTXt "Raw profile type NAME" chunks, decoded.
std::vector<std::vector<uint8_t>> rawProfilesIn(const tooltest::PngChunks &chunks, const std::string &name) {
    // A zTXt body is the keyword, a NUL, the compression method and a zlib stream. Method 0 is the
    // second NUL, so comparing the key checks the method as well.
    const std::string key = "Raw profile type " + name + std::string(2, '\0');  // and the compression method
    std::vector<std::vector<uint8_t>> profiles;
    for (const std::vector<uint8_t> &body : tooltest::chunksOfType(chunks, "zTXt")) {
        // The length is tested first, since begin() + key.size() would lie beyond the end of a
        // shorter body.
        if (body.size() < key.size() || std::string(body.begin(), body.begin() + key.size()) != key) continue;
        // One MiB is the most text this can take; a larger profile makes uncompress return an
        // error and the expectation below fail.
        std::vector<uint8_t> text(1 << 20);
        // In and out: the room in the buffer going in, the number of bytes written coming back,
        // which then bounds the text that is decoded.
        uLongf length = text.size();
        EXPECT_EQ(uncompress(text.data(), &length, body.data() + key.size(), body.size() - key.size()), Z_OK);
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(rawtransform::decodeRawProfile(std::string(text.begin(), text.begin() + length), &bytes));
        profiles.push_back(bytes);
    }
    return profiles;
}

// A PNG that ImageMagick wrote from a camera's JPEG holds its XMP (and, from
// older versions, its EXIF) as such text, and ImageMagick reads the
// orientation back from it, and from nowhere else: the tool follows them,
// brings them up to date and writes them back as such text into a PNG, as
// the standard markers into a JPEG.
TEST(ToolMetadata, ImageMagicksRawProfilesAreTheXmpAndExifOfAPng) {
    ScratchDirectory dir;
    const Samples image = tooltest::patternSamples(40, 30, 3, 8);
    // The raw "exif" profile carries the JPEG marker's six-byte signature before the TIFF header,
    // unlike a PNG's eXIf chunk. The same six bytes are skipped when the result is read back.
    std::vector<uint8_t> exif = tooltest::bytesOfText(std::string("Exif\0\0", 6));
    const std::vector<uint8_t> block = tooltest::exifBytes(cameraExif(false, 6));
    exif.insert(exif.end(), block.begin(), block.end());
    tooltest::writeFile(dir.file("in.png"),
                        tooltest::encodePngWithChunks(image, {{"tEXt", rawProfileText("exif", exif)},
                                                              {"tEXt", rawProfileText("xmp", tooltest::bytesOfText(kCameraXmp))}}));
    // Orientation 6 applied to 40 x 30 gives 30 x 40, after which the orientation has to read 1.
    // Both outputs of "flip", PNG and JPEG, are checked against this text.
    const std::string upright = "tiff:Orientation='1' exif:PixelXDimension='30' exif:PixelYDimension='40'";

    ToolRun run = tooltest::runTool({"flip", dir.file("in.png"), dir.file("out.png")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tooltest::decodePngFile(dir.file("out.png")).width, 30) << "Orientation 6 applied";
    const tooltest::PngChunks chunks = tooltest::readPngChunks(dir.file("out.png"));
    EXPECT_TRUE(tooltest::chunksOfType(chunks, "tEXt").empty()) << "IN's texts are replaced";
    // The metadata goes back only in the form in which IN held it; a second copy as a standard
    // chunk would be one more place to keep in step.
    EXPECT_TRUE(tooltest::chunksOfType(chunks, "eXIf").empty());
    EXPECT_TRUE(tooltest::chunksOfType(chunks, "iTXt").empty());
    const auto exifs = rawProfilesIn(chunks, "exif");
    ASSERT_EQ(exifs.size(), 1u);
    // Guards the begin() + 6 below, which needs at least the signature to be there.
    ASSERT_GT(exifs[0].size(), 6u);
    const ExifContents e = tooltest::readExif(std::vector<uint8_t>(exifs[0].begin() + 6, exifs[0].end()));
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.ifd0.at(0x0112), std::vector<uint32_t>{1});
    const auto xmps = rawProfilesIn(chunks, "xmp");
    ASSERT_EQ(xmps.size(), 1u);
    EXPECT_TRUE(contains(tooltest::textOfBytes(xmps[0]), upright)) << tooltest::textOfBytes(xmps[0]);

    // The same input to a JPEG: here the raw profile form is not used, and XMP and EXIF each
    // appear in exactly one APP1 marker.
    run = tooltest::runTool({"flip", dir.file("in.png"), dir.file("out.jpg")});
    ASSERT_EQ(run.status, 0) << run.err;
    const tooltest::JpegMarkers markers = tooltest::readJpegMarkers(tooltest::readFile(dir.file("out.jpg")));
    const auto jpegXmps = tooltest::markerBodies(markers, 0xe1, xmpNamespaceWithNul());
    ASSERT_EQ(jpegXmps.size(), 1u);
    EXPECT_TRUE(contains(tooltest::textOfBytes(jpegXmps[0]), upright));
    EXPECT_EQ(tooltest::markerBodies(markers, 0xe1, std::string("Exif\0\0", 6)).size(), 1u);

    // A PNG with XMP in both places gets it back in both, up to date.
    const std::vector<uint8_t> itxt = tooltest::bytesOfText(std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + kCameraXmp);
    tooltest::writeFile(dir.file("both.png"),
                        tooltest::encodePngWithChunks(image, {{"iTXt", itxt},
                                                              {"tEXt", rawProfileText("xmp", tooltest::bytesOfText(kCameraXmp))}}));
    // This file has no EXIF, so the stored 40 x 30 pixels are turned once, to 30 x 40. Had XMP's 6
    // been applied as well, the result would be 40 x 30 again.
    run = tooltest::runTool({"rotate", "--angle", "90", dir.file("both.png"), dir.file("out.png")});
    ASSERT_EQ(run.status, 0) << run.err;
    const tooltest::PngChunks both = tooltest::readPngChunks(dir.file("out.png"));
    const auto rawXmps = rawProfilesIn(both, "xmp");
    const auto itxts = tooltest::chunksOfType(both, "iTXt");
    ASSERT_EQ(rawXmps.size(), 1u);
    ASSERT_EQ(itxts.size(), 1u);
    // Both copies are checked, since updating one alone would leave the file contradicting itself.
    const std::string turned = "exif:PixelXDimension='30' exif:PixelYDimension='40'";
    EXPECT_TRUE(contains(tooltest::textOfBytes(rawXmps[0]), turned));
    EXPECT_TRUE(contains(tooltest::textOfBytes(itxts[0]), turned));
}

// EXIF's resolution, like JFIF's and pHYs', swaps when OUT's stored pixels
// are IN's turned by a quarter: by the operation or by the orientation.
TEST(ToolMetadata, ExifResolutionSwapsWithAQuarterTurnOfTheStoredPixels) {
    ScratchDirectory dir;
    const Samples image = tooltest::patternSamples(6, 4, 3, 8);
    const struct {
        uint32_t orientation;
        std::vector<std::string> args;
        // True for an odd number of quarter turns. Orientation 6 with "flip" makes one and swaps;
        // with a rotation by 90 it makes two and does not. With --keep-orientation the orientation
        // is not applied, so Orientation 8 adds none and the rotation's single turn swaps.
        bool swapped;
    } cases[] = {
        {1, {"flip"}, false},
        {1, {"rotate", "--angle", "90"}, true},
        {1, {"rotate", "--angle", "-270"}, true},
        {1, {"rotate", "--angle", "180"}, false},
        {6, {"flip"}, true},
        {6, {"rotate", "--angle", "90"}, false},
        {8, {"rotate", "--angle", "90", "--keep-orientation"}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation) + ", " + c.args.back());
        ExifRecipe recipe;
        recipe.ifd0 = {{0x0112, kShort, {c.orientation}}, {0x011a, kRational, {300, 1}}, {0x011b, kRational, {72, 1}}};
        // Four bytes for X, four for Y and the unit, 1 for metre. 0x2e23 is 11811 and 0x0b12 is
        // 2834, about 300 and 72 dots per inch, in line with the EXIF block.
        const std::vector<uint8_t> phys = {0, 0, 0x2e, 0x23, 0, 0, 0x0b, 0x12, 1};  // 11811 x 2834 per metre
        tooltest::writeFile(dir.file("in.png"),
                            tooltest::encodePngWithChunks(image, {{"pHYs", phys}, {"eXIf", tooltest::exifBytes(recipe)}}));
        const ToolRun run = tooltest::runTool(c.args + std::vector<std::string>{dir.file("in.png"), dir.file("out.png")});
        ASSERT_EQ(run.status, 0) << run.err;
        const tooltest::PngChunks out = tooltest::readPngChunks(dir.file("out.png"));
        const auto exifs = tooltest::chunksOfType(out, "eXIf");
        ASSERT_EQ(exifs.size(), 1u);
        const ExifContents e = tooltest::readExif(exifs[0]);
        ASSERT_TRUE(e.ok);
        EXPECT_EQ(e.ifd0.at(0x011a), (std::vector<uint32_t>{c.swapped ? 72u : 300u, 1}));
        EXPECT_EQ(e.ifd0.at(0x011b), (std::vector<uint32_t>{c.swapped ? 300u : 72u, 1}));
        // The two four-byte values change places and the unit byte stays last.
        const std::vector<uint8_t> swappedPhys = {0, 0, 0x0b, 0x12, 0, 0, 0x2e, 0x23, 1};
        // Tested in the same run as EXIF, so that the two statements of the resolution cannot
        // drift apart.
        EXPECT_EQ(tooltest::chunksOfType(out, "pHYs"), std::vector<std::vector<uint8_t>>{c.swapped ? swappedPhys : phys});
    }
}

}  // namespace
