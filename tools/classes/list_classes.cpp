// rawtransform_classes PLUGIN: loads a plug-in library into the stand-in host
// as Xojo loads it and prints every class it registered.
#include <stdio.h>

#include "host/plugin_session.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: rawtransform_classes PLUGIN\n");
        return 2;
    }
    standin::PluginSession session;
    if (!session.load(argv[1])) {
        fprintf(stderr, "rawtransform_classes: %s: %s\n", argv[1], session.error().c_str());
        return 1;
    }
    const auto &registered = session.host().registrations();
    printf("%s registered %u class(es)\n", argv[1], static_cast<unsigned>(registered.size()));
    for (const standin::Registration &r : registered) {
        const ClassDescription *d = r.description;
        printf("\nclass %s inherits %s (flags %u, record %u bytes at offset %d)\n", d->name, d->superName,
               r.flagsAtRegistration, d->dataSize, d->dataOffset);
        if (d->interfaces[0] != '\0') printf("  implements %s\n", d->interfaces);
        for (int32_t i = 0; i < d->methodCount; ++i) printf("  method   %s\n", d->methods[i].declaration);
        for (int32_t i = 0; i < d->propertyCount; ++i)
            printf("  property %s as %s\n", d->properties[i].name, d->properties[i].type);
        for (int32_t i = 0; i < d->enumerationCount; ++i) {
            const EnumerationDescription &e = d->enumerations[i];
            printf("  enum     %s as %s:", e.name, e.type);
            for (int32_t k = 0; k < e.entryCount; ++k) printf(" %s%s", e.entries[k], k + 1 < e.entryCount ? "," : "");
            printf("\n");
        }
        for (int32_t i = 0; i < d->constantCount; ++i) printf("  const    %s\n", d->constants[i].declaration);
    }
    return 0;
}
