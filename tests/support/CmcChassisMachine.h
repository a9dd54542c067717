// A simulated machine built from parts, and the parts of one chassis with a chassis-management
// controller (CMC): its configuration item, CMC, system module, SMBus device with the chassis
// EEPROM, trigger-manager chassis and Yandle chassis, all named by one identity per shared text
// or number ("<item>.descriptor", "<item>.number", "<item>.triggerResource", "<item>.serial").
//
//     qztest::tCmcChassis l_chassis;                 // "chassis1", a QZ PXIe-1095
//     l_chassis.fans = {{"Fan 1", 1200}};
//     l_chassis.leds = {0, 0, 0};                    // three LEDs the system drives
//     ASSERT_TRUE(qztest::loadMachine(m_folder, qztest::cmcChassisMachine(l_chassis)));
//
// Several chassis go into one machine through tMachineJson and addCmcChassis. The system-module
// library is found through the registry: systemModuleRegistryKey gives the key for a test's
// registry file.
#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qztest {

// A JSON string of the text.
inline std::string jsonQuoted(std::string_view a_text) {
    std::string l_quoted = "\"";
    for (const char l_c : a_text) {
        if (l_c == '"' || l_c == '\\') {
            l_quoted += '\\';
            l_quoted += l_c;
        } else if (static_cast<unsigned char>(l_c) < 0x20) {
            char l_escape[8];
            std::snprintf(l_escape, sizeof l_escape, "\\u%04x", static_cast<unsigned>(l_c));
            l_quoted += l_escape;
        } else {
            l_quoted += l_c;
        }
    }
    return l_quoted + "\"";
}

// Typed values of the machine file.
inline std::string jsonU32(uint32_t a_value) {
    return std::to_string(a_value);
}
inline std::string jsonDouble(double a_value) {
    char l_buffer[64];
    const auto l_end = std::to_chars(l_buffer, l_buffer + sizeof l_buffer, a_value).ptr;
    return R"({"double": )" + std::string(l_buffer, l_end) + "}";
}
inline std::string jsonBytes(const uint8_t* a_pBytes, size_t a_size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string l_hex;
    for (size_t l_i = 0; l_i < a_size; ++l_i) {
        l_hex += kDigits[a_pBytes[l_i] >> 4];
        l_hex += kDigits[a_pBytes[l_i] & 0xF];
    }
    return R"({"bytes": ")" + l_hex + "\"}";
}
inline std::string jsonIdentity(std::string_view a_name) {
    return R"({"identity": )" + jsonQuoted(a_name) + "}";
}

// The attribute key of a CMC attribute at an instance: "0x20100218:1", "0x20000200".
inline std::string cmcKey(uint32_t a_id, uint32_t a_instance = 0) {
    char l_key[32];
    if (a_instance == 0) {
        std::snprintf(l_key, sizeof l_key, "0x%08X", a_id);
    } else {
        std::snprintf(l_key, sizeof l_key, "0x%08X:%u", a_id, a_instance);
    }
    return l_key;
}

// A machine file assembled from parts: identities, and per section its attributes and its items
// in the order they were added.
class tMachineJson {
public:
    using tAttributes = std::map<std::string, std::string>;

    void identity(const std::string& a_name, const std::string& a_value) {
        m_identities[a_name] = a_value;
    }
    void sectionAttribute(const std::string& a_section, const std::string& a_key,
                          const std::string& a_value) {
        m_sections[a_section].attributes[a_key] = a_value;
    }
    // a_parent empty: none; a_flags and a_handle 0: not given.
    void item(const std::string& a_section, const std::string& a_name,
              const tAttributes& a_attributes, uint32_t a_flags = 0,
              const std::string& a_parent = {}, uint64_t a_handle = 0) {
        std::string l_item = R"({"name": )" + jsonQuoted(a_name);
        if (a_handle != 0) {
            l_item += R"(, "handle": )" + std::to_string(a_handle);
        }
        if (a_flags != 0) {
            l_item += R"(, "flags": )" + std::to_string(a_flags);
        }
        if (!a_parent.empty()) {
            l_item += R"(, "parent": )" + jsonQuoted(a_parent);
        }
        l_item += R"(, "attributes": )" + object(a_attributes) + "}";
        m_sections[a_section].items.push_back(l_item);
    }

    std::string text() const {
        std::string l_sections;
        for (const auto& [l_name, l_section] : m_sections) {
            std::string l_items;
            for (const std::string& l_item : l_section.items) {
                l_items += (l_items.empty() ? "\n    " : ",\n    ") + l_item;
            }
            l_sections += (l_sections.empty() ? "\n  " : ",\n  ") + jsonQuoted(l_name) +
                          R"(: {"attributes": )" + object(l_section.attributes) +
                          R"(, "items": [)" + l_items + "]}";
        }
        return R"({"identities": )" + object(m_identities) + R"(, "sections": {)" + l_sections +
               "}}";
    }

private:
    struct tSection {
        tAttributes attributes;
        std::vector<std::string> items;
    };

    static std::string object(const tAttributes& a_members) {
        std::string l_object;
        for (const auto& [l_key, l_value] : a_members) {
            l_object += (l_object.empty() ? "" : ", ") + jsonQuoted(l_key) + ": " + l_value;
        }
        return "{" + l_object + "}";
    }

    tAttributes m_identities;
    std::map<std::string, tSection> m_sections;
};

// The chassis EEPROM's checksum: the 16-bit sum of every byte but those at 121 and 122, which
// hold it, low byte first.
inline constexpr size_t kChassisEepromSize = 256;
inline constexpr size_t kChassisEepromChecksumOffset = 121;

inline uint16_t chassisEepromChecksum(const uint8_t* a_pImage) {
    uint16_t l_sum = 0;
    for (size_t l_i = 0; l_i < kChassisEepromSize; ++l_i) {
        if (l_i != kChassisEepromChecksumOffset && l_i != kChassisEepromChecksumOffset + 1) {
            l_sum = static_cast<uint16_t>(l_sum + a_pImage[l_i]);
        }
    }
    return l_sum;
}

inline void storeChassisEepromChecksum(uint8_t* a_pImage) {
    const uint16_t l_sum = chassisEepromChecksum(a_pImage);
    a_pImage[kChassisEepromChecksumOffset] = static_cast<uint8_t>(l_sum & 0xFF);
    a_pImage[kChassisEepromChecksumOffset + 1] = static_cast<uint8_t>(l_sum >> 8);
}

// One CMC chassis. CMC values are the controller's own codes, not the host's values.
struct tCmcChassis {
    struct tSensor {
        std::string name;
        double reading = 0;
        // CMC presence 1; another value lists the instance without it being present.
        uint32_t presence = 1;
    };
    struct tFan {
        std::string name;
        uint32_t speed = 0;
        uint32_t presence = 1;
    };
    // Codes of the port tables: width 1..4, speed 1..3, and for the groups the further two.
    struct tPort {
        uint32_t width = 1;
        uint32_t speed = 1;
    };
    struct tPortGroup {
        uint32_t width = 1;
        uint32_t speed = 1;
        uint32_t mode = 1;
        uint32_t lanes = 1;
    };

    std::string item = "chassis1";
    uint64_t handle = 0;
    std::string vendor = "Carvell";
    std::string model = "QZ PXIe-1095";
    std::string serial = "01A2B3C4";
    uint32_t chassisNumber = 1;
    // The system module's bus, which holds the EEPROM; empty: "<item>.smbus".
    std::string smbus;
    // The trigger manager's resource name; empty: "PXI0::CHASSIS<number>".
    std::string triggerResource;
    uint32_t triggerBuses = 3;
    std::vector<std::string> busNames = {"Bus 1", "Bus 2", "Bus 3"};
    // Configuration attribute 266: not 0 locks the trigger configuration.
    uint32_t triggerLocked = 0;

    // 0x10000708; none: the controller has no such attribute.
    std::optional<std::string> firmwareVersion = "1.2.0f3";
    std::vector<tFan> fans;
    std::vector<tSensor> voltageSensors;
    std::vector<tSensor> temperatureSensors;
    // 0x20000C01 counts the ports, 0x20000C00 the groups.
    std::vector<tPort> ports = {{}, {}};
    std::vector<tPortGroup> portGroups;
    // Per LED its 0x20100803 value (0: driven by the system).
    std::vector<uint32_t> leds;
    // Per instance its 0x20100405 value (2 or more: the LEDs are given up).
    std::vector<uint32_t> ledReleaseChecks;
    // "updateAction:<n>" of the simulator: 0x20000709 after the n-th firmware image taken.
    std::map<uint32_t, uint32_t> updateActions;
    // Further CMC attributes by key (cmcKey) and machine-file value; they replace built ones.
    std::map<std::string, std::string> cmcAttributes;
    // The configuration item's type flags (0x02: a PXI Express chassis) and further attributes
    // of it by key, which replace built ones.
    uint32_t itemFlags = 0x02;
    std::map<std::string, std::string> configAttributes;

    // The EEPROM's byte 0x69, the one-character system-module text.
    uint8_t identityByte = 'A';

    std::string smbusName() const { return smbus.empty() ? item + ".smbus" : smbus; }
    std::string triggerResourceName() const {
        return triggerResource.empty() ? "PXI0::CHASSIS" + std::to_string(chassisNumber)
                                       : triggerResource;
    }
    // The system-module descriptor, which is the CMC's resource name too.
    std::string descriptor() const {
        return vendor + "##" + model + "##" + smbusName() + "##" + item;
    }
    // The model text, the identity byte, erased cells elsewhere, and the checksum.
    std::array<uint8_t, kChassisEepromSize> eeprom() const {
        std::array<uint8_t, kChassisEepromSize> l_image;
        l_image.fill(0xFF);
        for (size_t l_i = 0; l_i < model.size() && l_i < 64; ++l_i) {
            l_image[l_i] = static_cast<uint8_t>(model[l_i]);
        }
        l_image[0x69] = identityByte;
        storeChassisEepromChecksum(l_image.data());
        return l_image;
    }
};

// The CMC attributes of the chassis as the simulator reads them.
inline tMachineJson::tAttributes cmcAttributes(const tCmcChassis& a_chassis) {
    tMachineJson::tAttributes l_attributes;
    const auto l_set = [&](uint32_t a_id, uint32_t a_instance, const std::string& a_value) {
        l_attributes[cmcKey(a_id, a_instance)] = a_value;
    };
    l_set(0x10000100, 0, jsonQuoted(a_chassis.model));
    l_set(0x10000101, 0, jsonIdentity(a_chassis.item + ".serial"));
    if (a_chassis.firmwareVersion) {
        l_set(0x10000708, 0, jsonQuoted(*a_chassis.firmwareVersion));
    }
    // What a completed update writes.
    l_set(0x10100602, 0, jsonQuoted(""));
    l_set(0x10100603, 0, jsonQuoted(""));
    l_set(0x20000709, 0, jsonU32(0));

    l_set(0x20000200, 0, jsonU32(static_cast<uint32_t>(a_chassis.fans.size())));
    for (uint32_t l_i = 0; l_i < a_chassis.fans.size(); ++l_i) {
        const tCmcChassis::tFan& l_fan = a_chassis.fans[l_i];
        l_set(0x20100218, l_i, jsonU32(l_fan.presence));
        l_set(0x10100201, l_i, jsonQuoted(l_fan.name));
        l_set(0x20100202, l_i, jsonU32(l_fan.speed));
    }
    l_set(0x20000100, 0, jsonU32(static_cast<uint32_t>(a_chassis.voltageSensors.size())));
    for (uint32_t l_i = 0; l_i < a_chassis.voltageSensors.size(); ++l_i) {
        const tCmcChassis::tSensor& l_sensor = a_chassis.voltageSensors[l_i];
        l_set(0x2010010C, l_i, jsonU32(l_sensor.presence));
        l_set(0x10100101, l_i, jsonQuoted(l_sensor.name));
        for (const uint32_t l_reading : {0x40100102u, 0x40100109u, 0x40100106u, 0x40100105u}) {
            l_set(l_reading, l_i, jsonDouble(l_sensor.reading));
        }
    }
    l_set(0x20000000, 0, jsonU32(static_cast<uint32_t>(a_chassis.temperatureSensors.size())));
    for (uint32_t l_i = 0; l_i < a_chassis.temperatureSensors.size(); ++l_i) {
        const tCmcChassis::tSensor& l_sensor = a_chassis.temperatureSensors[l_i];
        l_set(0x2010000F, l_i, jsonU32(l_sensor.presence));
        l_set(0x10100001, l_i, jsonQuoted(l_sensor.name));
        for (const uint32_t l_reading : {0x40100002u, 0x40100006u, 0x40100005u}) {
            l_set(l_reading, l_i, jsonDouble(l_sensor.reading));
        }
    }

    l_set(0x20000C01, 0, jsonU32(static_cast<uint32_t>(a_chassis.ports.size())));
    for (uint32_t l_i = 0; l_i < a_chassis.ports.size(); ++l_i) {
        l_set(0x20100C02, l_i, jsonU32(a_chassis.ports[l_i].width));
        l_set(0x20100C03, l_i, jsonU32(a_chassis.ports[l_i].speed));
    }
    l_set(0x20000C00, 0, jsonU32(static_cast<uint32_t>(a_chassis.portGroups.size())));
    for (uint32_t l_i = 0; l_i < a_chassis.portGroups.size(); ++l_i) {
        const tCmcChassis::tPortGroup& l_group = a_chassis.portGroups[l_i];
        l_set(0x20100C06, l_i, jsonU32(l_group.width));
        l_set(0x20100C07, l_i, jsonU32(l_group.speed));
        l_set(0x20100C04, l_i, jsonU32(l_group.mode));
        l_set(0x20100C05, l_i, jsonU32(l_group.lanes));
    }

    l_set(0x20000800, 0, jsonU32(static_cast<uint32_t>(a_chassis.leds.size())));
    for (uint32_t l_i = 0; l_i < a_chassis.leds.size(); ++l_i) {
        l_set(0x20100803, l_i, jsonU32(a_chassis.leds[l_i]));
        l_set(0x20000805, l_i, jsonU32(0));
    }
    l_set(0x20000400, 0, jsonU32(static_cast<uint32_t>(a_chassis.ledReleaseChecks.size())));
    for (uint32_t l_i = 0; l_i < a_chassis.ledReleaseChecks.size(); ++l_i) {
        l_set(0x20100405, l_i, jsonU32(a_chassis.ledReleaseChecks[l_i]));
    }

    for (const auto& [l_n, l_action] : a_chassis.updateActions) {
        l_attributes["updateAction:" + std::to_string(l_n)] = jsonU32(l_action);
    }
    for (const auto& [l_key, l_value] : a_chassis.cmcAttributes) {
        l_attributes[l_key] = l_value;
    }
    return l_attributes;
}

// Adds the chassis' identities and items to the machine.
inline void addCmcChassis(tMachineJson& a_machine, const tCmcChassis& a_chassis) {
    const std::string& l_item = a_chassis.item;
    const std::string l_descriptor = l_item + ".descriptor";
    const std::string l_number = l_item + ".number";
    const std::string l_resource = l_item + ".triggerResource";
    const std::string l_serial = l_item + ".serial";
    a_machine.identity(l_descriptor, jsonQuoted(a_chassis.descriptor()));
    a_machine.identity(l_number, jsonU32(a_chassis.chassisNumber));
    a_machine.identity(l_resource, jsonQuoted(a_chassis.triggerResourceName()));
    a_machine.identity(l_serial, jsonQuoted(a_chassis.serial));

    tMachineJson::tAttributes l_config = {
        {"256", jsonQuoted(a_chassis.vendor)},
        {"257", jsonQuoted(a_chassis.model)},
        {"260", jsonIdentity(l_number)},
        {"262", jsonIdentity(l_serial)},
        {"265", jsonU32(0)},
        {"266", jsonU32(a_chassis.triggerLocked)},
        {"270", jsonU32(a_chassis.triggerBuses)},
        {"271", jsonU32(0)},
        {"276", jsonIdentity(l_descriptor)},
        {"282", jsonQuoted("Chassis " + std::to_string(a_chassis.chassisNumber))},
        {"285", jsonIdentity(l_resource)}};
    for (uint32_t l_i = 0; l_i < a_chassis.busNames.size() && l_i < 3; ++l_i) {
        l_config[std::to_string(286 + l_i)] = jsonQuoted(a_chassis.busNames[l_i]);
    }
    for (const auto& [l_key, l_value] : a_chassis.configAttributes) {
        l_config[l_key] = l_value;
    }
    a_machine.item("qzpxicfgapi.dll", l_item, l_config, a_chassis.itemFlags, {}, a_chassis.handle);

    a_machine.item("qzcmcapi.dll", a_chassis.descriptor(), cmcAttributes(a_chassis));

    a_machine.item("qzpxiesysmod.dll", l_item,
                   {{"vendor", jsonQuoted(a_chassis.vendor)},
                    {"module", jsonQuoted(a_chassis.model)},
                    {"moduleArg1", jsonQuoted(a_chassis.smbusName())},
                    {"moduleArg2", jsonQuoted(l_item)},
                    {"bus", jsonQuoted(a_chassis.smbusName())},
                    {"200", jsonQuoted(a_chassis.model)},
                    {"201", jsonIdentity(l_serial)},
                    {"202", jsonQuoted(a_chassis.firmwareVersion.value_or("1.0.0f0"))},
                    {"100", jsonU32(0)}});

    const std::array<uint8_t, kChassisEepromSize> l_eeprom = a_chassis.eeprom();
    a_machine.item("smbus", a_chassis.smbusName(),
                   {{"eeprom", jsonBytes(l_eeprom.data(), l_eeprom.size())}});

    a_machine.item("qztrigman.dll", l_item,
                   {{"resource", jsonIdentity(l_resource)},
                    {"buses", jsonU32(a_chassis.triggerBuses)},
                    {"lines", jsonU32(8)}});

    // The Yandle chassis with its trigger-bridge list (attribute 4098 and one bridge).
    a_machine.item("qzyandle.dll", l_item,
                   {{"number", jsonIdentity(l_number)}, {"4098", jsonQuoted(a_chassis.model)}}, 1);
    a_machine.item("qzyandle.dll", l_item + ".bridge", {}, 4, l_item);
}

// The whole machine of one chassis.
inline std::string cmcChassisMachine(const tCmcChassis& a_chassis) {
    tMachineJson l_machine;
    addCmcChassis(l_machine, a_chassis);
    return l_machine.text();
}

// The registry-file member that names a_libraryPath as the chassis' system-module library:
//     "HKEY_LOCAL_MACHINE\\SOFTWARE\\PXISA\\Services\\System Modules\\<vendor>\\<model>": [...]
inline std::string systemModuleRegistryKey(const tCmcChassis& a_chassis,
                                           const std::string& a_libraryPath) {
    return jsonQuoted("HKEY_LOCAL_MACHINE\\SOFTWARE\\PXISA\\Services\\System Modules\\" +
                      a_chassis.vendor + "\\" + a_chassis.model) +
           R"(: [{"name": "Library", "type": "REG_SZ", "data": )" + jsonQuoted(a_libraryPath) +
           "}]";
}

} // namespace qztest
