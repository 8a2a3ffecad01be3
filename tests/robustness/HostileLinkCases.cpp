#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "HostileFileCase.h"
#include "HostileSvgFiles.h"
#include "TinyImages.h"

namespace tests::hostile {

namespace {

namespace sf = tests::svgfiles;

void Link(const std::string& target, const std::string& path) {
    EXPECT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
}

void Folder(const std::string& path) {
    EXPECT_EQ(mkdir(path.c_str(), 0700), 0) << path;
}

// A drawing, folder/drawing/mask.svg, linking to each of `references` after `make` has filled
// the folder (given folder/drawing); it loads, and the references left out are noted as
// `refused` says ("reference: reason"). A picture is always at folder/picture.png, outside the
// drawing's folder, and at folder/drawing/picture.png, inside.
FileCase LinkingCase(std::string name, std::function<void(const std::string& drawing)> make,
                     std::vector<std::string> references, std::vector<std::string> refused) {
    FileCase c;
    c.name = std::move(name);
    c.make = [make, references](const std::string& folder) {
        const std::vector<uint8_t> picture = images::Encode(
            images::Format::Png, images::Pattern(kWidth, kHeight, /*withAlpha=*/true));
        const std::string drawing = folder + "/drawing";
        Write(folder, "picture.png", picture);
        Folder(drawing);
        Write(drawing, "picture.png", picture);
        make(drawing);
        const std::string text = sf::LinkedPictures(references);
        return Write(drawing, "mask.svg", std::vector<uint8_t>(text.begin(), text.end()));
    };
    c.refusedLinks = [refused](const std::string&) { return refused; };
    c.outcome = Outcome::Loads;
    c.width = 64;
    c.height = 48;
    return c;
}

// `count` links in a chain ending at picture.png: name-1.png is the first of them.
void LinkChain(const std::string& drawing, const std::string& name, int count) {
    for (int i = 1; i <= count; ++i) {
        const std::string next =
            i == count ? "picture.png" : name + "-" + std::to_string(i + 1) + ".png";
        Link(next, drawing + "/" + name + "-" + std::to_string(i) + ".png");
    }
}

}  // namespace

std::vector<FileCase> LinkCases() {
    return {
        // Links below the drawing's folder that lead out of it, each refused by what the walk
        // from the folder meets rather than by the name.
        LinkingCase(
            "SvgLinkedPicturesThroughLinksOutOfTheFolder",
            [](const std::string& drawing) {
                Link("../picture.png", drawing + "/out.png");
                Link("..", drawing + "/up");
                Link(drawing + "/picture.png", drawing + "/absolute.png");
                Folder(drawing + "/sub");
                Link("../..", drawing + "/sub/up2");
                Link("loop-b.png", drawing + "/loop-a.png");
                Link("loop-a.png", drawing + "/loop-b.png");
            },
            {"out.png", "up/picture.png", "absolute.png", "sub/up2/picture.png", "loop-a.png"},
            {"out.png: link leads outside the folder",
             "up/picture.png: link leads outside the folder",
             "absolute.png: link to an absolute path",
             "sub/up2/picture.png: link leads outside the folder",
             "loop-a.png: more than 40 links on the way"}),
        // Links that stay inside are followed from the folders already open, ".." included.
        LinkingCase("SvgLinkedPicturesThroughLinksInsideTheFolder",
                    [](const std::string& drawing) {
                        Link("picture.png", drawing + "/in.png");
                        Folder(drawing + "/sub");
                        Link("../picture.png", drawing + "/sub/back.png");
                        Link("sub", drawing + "/sub-link");
                    },
                    {"in.png", "sub/back.png", "sub-link/back.png"}, {}),
        // kMaxLinksBelowFolder links on the way are followed, one more is not.
        LinkingCase("SvgLinkedPicturesThroughChainsOfLinksAtAndPastTheLimit",
                    [](const std::string& drawing) {
                        LinkChain(drawing, "forty", 40);
                        LinkChain(drawing, "forty-one", 41);
                    },
                    {"forty-1.png", "forty-one-1.png"},
                    {"forty-one-1.png: more than 40 links on the way"}),
        // A named pipe with no writer: opening it the ordinary way would wait for one forever.
        LinkingCase("SvgLinkedPictureIsANamedPipe",
                    [](const std::string& drawing) {
                        EXPECT_EQ(mkfifo((drawing + "/pipe.png").c_str(), 0600), 0);
                        Link("pipe.png", drawing + "/pipe-link.png");
                    },
                    {"pipe.png", "pipe-link.png"},
                    {"pipe.png: not a regular file", "pipe-link.png: not a regular file"}),
        // The drawing itself by another name: a link, a hard link (the same file, known by its
        // device and number) and a way through a subfolder.
        LinkingCase("SvgLinkedPictureIsTheDrawingByAnotherName",
                    [](const std::string& drawing) {
                        Link("mask.svg", drawing + "/self.png");
                        Folder(drawing + "/sub");
                        // Made now for the hard link; the drawing is written into the same file
                        // later.
                        Write(drawing, "mask.svg", {'<', 's', 'v', 'g', '/', '>'});
                        EXPECT_EQ(
                            link((drawing + "/mask.svg").c_str(), (drawing + "/hard.svg").c_str()),
                            0);
                    },
                    {"self.png", "hard.svg", "sub/../mask.svg"},
                    {"self.png: link to the drawing itself", "hard.svg: link to the drawing itself",
                     "sub/../mask.svg: link to the drawing itself"}),
    };
}

}  // namespace tests::hostile
