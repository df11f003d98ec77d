// rawtransform_classes PLUGIN: loads a plug-in library into the stand-in host
// as Xojo loads it and prints every class it registered.
#include <stdio.h>
#include <string.h>

#include "host/plugin_session.h"

namespace {

// Printed to standard output as part of the help, and to standard error after a wrong command
// line.
const char kUsage[] = "usage: rawtransform_classes PLUGIN\n";

void printHelp() {
    printf("%s", kUsage);
    printf("\n"
           "Loads the plug-in library PLUGIN (for instance RawTransform.so) into the stand-in\n"
           "Xojo host as Xojo loads it, calls its REALPluginMain and prints every class it\n"
           "registered: name, base class, interfaces, methods, properties, enumerations and\n"
           "constants, with the declarations exactly as registered.\n"
           "\n"
           "  -h, --help     this text\n"
           "  --version      the version of RawTransform this program belongs to\n"
           "\n"
           "Exit status: 0 listed, 1 the library could not be loaded, 2 wrong command line.\n");
}

}  // namespace

int main(int argc, char **argv) {
    // Help and version are recognised only as the sole argument; with anything beside them the
    // argument count test below ends the program with status 2.
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        printHelp();
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        printf("rawtransform_classes %s\n", RAWTRANSFORM_VERSION);
        return 0;
    }
    // Anything else that looks like an option is one this program does not
    // have; a plug-in path never starts with "-" here ("./-x.so" reaches one).
    if (argc != 2 || argv[1][0] == '-') {
        // With exactly one argument, this point is reached only if it starts with a dash, so it
        // can be named as the unknown option. Other counts get the usage line alone.
        if (argc == 2) fprintf(stderr, "rawtransform_classes: unknown option %s\n", argv[1]);
        fprintf(stderr, "%s", kUsage);
        return 2;
    }
    standin::PluginSession session;
    if (!session.load(argv[1])) {
        fprintf(stderr, "rawtransform_classes: %s: %s\n", argv[1], session.error().c_str());
        return 1;
    }
    // A reference, not a copy, so the session has to stay alive until the listing is done.
    const auto &registered = session.host().registrations();
    printf("%s registered %u class(es)\n", argv[1], static_cast<unsigned>(registered.size()));
    for (const standin::Registration &r : registered) {
        const ClassDescription *d = r.description;
        // The flags come from the registration entry, the other values from the class description
        // it points to.
        printf("\nclass %s inherits %s (flags %u, record %u bytes at offset %d)\n", d->name, d->superName,
               r.flagsAtRegistration, d->dataSize, d->dataOffset);
        // No interfaces is told by an empty string, so the pointer itself must not be null.
        if (d->interfaces[0] != '\0') printf("  implements %s\n", d->interfaces);
        // The counts bound this loop and those below; a count of zero prints nothing for that
        // kind.
        for (int32_t i = 0; i < d->methodCount; ++i) printf("  method   %s\n", d->methods[i].declaration);
        for (int32_t i = 0; i < d->propertyCount; ++i)
            printf("  property %s as %s\n", d->properties[i].name, d->properties[i].type);
        for (int32_t i = 0; i < d->enumerationCount; ++i) {
            const EnumerationDescription &e = d->enumerations[i];
            printf("  enum     %s as %s:", e.name, e.type);
            // A comma follows each entry but the last: A, B and C print as " A, B, C".
            for (int32_t k = 0; k < e.entryCount; ++k) printf(" %s%s", e.entries[k], k + 1 < e.entryCount ? "," : "");
            printf("\n");
        }
        for (int32_t i = 0; i < d->constantCount; ++i) printf("  const    %s\n", d->constants[i].declaration);
    }
    return 0;
}
