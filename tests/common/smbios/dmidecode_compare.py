#!/usr/bin/env python3
"""Compares what smbiosview decodes with what dmidecode --from-dump decodes from the same
tables, structure by structure and field by field where both show a field.

As a module: smbiosview_structures(lines), dmidecode_structures(lines), compare(ours,
theirs) -> (differences, compared). As a script:

    dmidecode_compare.py SMBIOSVIEW_OUTPUT DUMP_FILE

reads smbiosview's output (the lines of "smbiosview -a"), runs dmidecode on the dump and
prints one line per difference and a last line "compared N"; exit status 0 when the
fields agree and every structure dmidecode shows is shown."""

import re
import subprocess
import sys

HEADER = re.compile(r"Type=(\d+), Handle=0x([0-9A-Fa-f]+)$")
DUMP_LINE = re.compile(r"[0-9A-F]{8}: ")
DMI_HANDLE = re.compile(r"Handle 0x([0-9A-F]{4}), DMI type (\d+), (\d+) bytes")


class Record:
    """Named fields in order (the first of each name counts) and the caption lines of each
    section (a line ending in ':' starts one)."""

    def __init__(self, kind):
        self.type = kind
        self.fields = {}
        self.sections = {}
        self.lines = []

    def add_field(self, name, value):
        self.fields.setdefault(name, value)


def smbiosview_structures(lines):
    """{handle: Record} from the output of smbiosview (after colour escapes are removed)."""
    records = {}
    current = None
    section = None
    for raw in lines:
        line = raw.rstrip("\r")
        match = HEADER.match(line)
        if match:
            current = Record(int(match[1]))
            records[int(match[2], 16)] = current
            section = None
            continue
        if current is None or DUMP_LINE.match(line) or line.startswith("Dump Structure as:") \
                or line.startswith("Index="):
            continue
        if line.startswith("====="):
            current = None
            continue
        current.lines.append(line)
        if line.endswith(":") or line.endswith(": "):
            section = line.strip().rstrip(":").strip()
            current.sections.setdefault(section, [])
            continue
        if ":" in line and not line.startswith(" "):
            name, value = line.split(":", 1)
            current.add_field(name.strip(), value.strip())
            section = None
        elif section is not None:
            current.sections[section].append(line.strip())
    return records


def dmidecode_structures(lines):
    records = {}
    current = None
    section = None
    for line in lines:
        match = DMI_HANDLE.match(line)
        if match:
            current = Record(int(match[2]))
            records[int(match[1], 16)] = current
            continue
        if current is None or not line.startswith("\t"):
            continue
        if line.startswith("\t\t"):
            if section is not None:
                current.sections[section].append(line.strip())
            continue
        name, _, value = line.strip().partition(":")
        value = value.strip()
        if value:
            current.add_field(name, value)
            section = None
        else:
            section = name
            current.sections.setdefault(section, [])
    return records


def words(text):
    """A bit list "a | b" as its words."""
    return [part.strip() for part in text.split("|") if part.strip() and part.strip() != "No Info"]


def size_text(kilobytes):
    for unit, scale in (("GB", 1 << 20), ("MB", 1 << 10)):
        if kilobytes >= scale and kilobytes % scale == 0:
            return f"{kilobytes // scale} {unit}"
    return f"{kilobytes} kB"


def hex_handle(text):
    return f"0x{int(text, 16):04X}"


# What dmidecode names the values our tables name (same value, other words).
SAME = {
    "Space-saving": "Space-saving", "LapTop": "Laptop", "Hand Held": "Hand Held",
    "System board or motherboard": "System Board Or Motherboard", "System memory": "System Memory",
    "Video memory": "Video Memory", "Flash memory": "Flash Memory", "Cache memory": "Cache Memory",
    "In use": "In Use", "Long Length": "Long", "Short length": "Short",
    "Device level": "Device Level", "Memory partition level": "Memory Partition Level",
    "Partial write": "Partial Write", "Bad read": "Bad Read", "KCS: Keyboard Controller Style":
    "KCS (Keyboard Control Style)", "SMIC: Server Management Interface Chip":
    "SMIC (Server Management Interface Chip)", "BT: Block Transfer": "BT (Block Transfer)",
    "National Semiconductor LM78": "LM78", "National Semiconductor LM75": "LM75",
    "8-way Set-Associative": "8-way Set-associative",
    "Lithium-ion": "Lithium Ion",
}

CHARACTERISTICS = {
    "ISA is supported": "ISA is supported", "PCI is supported": "PCI is supported",
    "Plug and Play is supported": "PNP is supported", "BIOS is Upgradeable (Flash)": "BIOS is upgradeable",
    "Boot from CD is supported": "Boot from CD is supported", "Selectable Boot is supported":
    "Selectable boot is supported", "EDD Specification is supported": "EDD is supported",
    "ACPI is supported": "ACPI is supported", "USB Legacy is supported": "USB legacy is supported",
    "BIOS Boot Specification supported": "BIOS boot specification is supported",
    "Enable Targeted Content Distribution": "Targeted content distribution is supported",
    "UEFI Specification is supported": "UEFI is supported",
    "The SMBIOS table describes a virtual machine": "System is a virtual machine",
    "APM is supported": "APM is supported", "BIOS shadowing is allowed": "BIOS shadowing is allowed",
    "BIOS ROM is socketed": "BIOS ROM is socketed",
    "Int 5h, Print Screen Service is supported": "Print screen service is supported (int 5h)",
    "Int 9h, 8042 Keyboard services are supported": "8042 keyboard services are supported (int 9h)",
    "Int 14h, Serial Services are supported": "Serial services are supported (int 14h)",
    "Int 17h, Printer Services are supported": "Printer services are supported (int 17h)",
}

PROCESSOR_CHARACTERISTICS = {
    "64-bit Capable": "64-bit capable", "Multi-Core": "Multi-Core", "Hardware Thread": "Hardware Thread",
    "Execute Protection": "Execute Protection", "Enhanced Virtualization": "Enhanced Virtualization",
    "Power/Performance Control": "Power/Performance Control",
}

BOARD_FEATURES = {
    "Hosting board": "Board is a hosting board", "Replaceable": "Board is replaceable",
    "Removable": "Board is removable", "Hot swappable": "Board is hot swappable",
    "Requires at least one daughter board or auxiliary card": "Board requires at least one daughter board",
}


def same(value):
    return SAME.get(value, value)


def string(name):
    return lambda ours: ours.fields.get(name)


def word(name):
    return lambda ours: same(ours.fields[name]) if name in ours.fields else None


def number(name, unit="", zero=None):
    """A decimal field; 0 stands for Zero's word in dmidecode where it has one."""
    def get(ours):
        if name not in ours.fields:
            return None
        return zero if zero is not None and ours.fields[name] == "0" else f"{ours.fields[name]}{unit}"
    return get


def handle(name):
    def get(ours):
        if name not in ours.fields:
            return None
        value = int(ours.fields[name], 16)
        return "Not Provided" if value == 0xFFFF else f"0x{value:04X}"
    return get


def release(major, minor):
    def get(ours):
        if major not in ours.fields or ours.fields[major] == "255":
            return None
        return f"{ours.fields[major]}.{ours.fields[minor]}"
    return get


def bios_size(ours):
    line = next((l for l in ours.lines if l.startswith("BiosSize:")), None)
    return size_text(int(line.split()[1])) if line else None


def listed(section, table):
    """Our captions of a section, in dmidecode's words (those it has words for)."""
    def get(ours):
        if section not in ours.sections:
            return None
        items = []
        for line in ours.sections[section]:
            items += words(line)
        return sorted(table[item] for item in items if item in table)
    return get


def their_list(section, table):
    def get(theirs):
        return sorted(item for item in theirs.sections.get(section, []) if item in table.values())
    return get


def voltage(ours):
    line = next((l for l in ours.lines if l.startswith("Processor current voltage")), None)
    if line is None:
        return None
    tenths = int(re.search(r"\((\d+)/10\)", line)[1])
    return f"{tenths // 10}.{tenths % 10} V"


def memory_size(ours):
    if "Size" not in ours.fields:
        return None
    value = int(ours.fields["Size"])
    if value in (0, 0xFFFF, 0x7FFF):
        return None
    return size_text((value & 0x7FFF) << (0 if value & 0x8000 else 10))


def millivolts(name):
    def get(ours):
        if name not in ours.fields or ours.fields[name] == "0":
            return None
        mv = int(ours.fields[name])
        return f"{mv / 1000:g} V" if mv % 100 else f"{mv // 1000}.{mv % 1000 // 100} V"
    return get


def capacity(ours):
    if "MaximumCapacity" not in ours.fields:
        return None
    return size_text(int(ours.fields["MaximumCapacity"], 16))


# (type, dmidecode field, how our output gives the same value[, what of dmidecode's text
# to compare: a slot's type comes after its width there]).
RULES = [
    (0, "Vendor", string("Vendor")),
    (0, "Version", string("BiosVersion")),
    (0, "Release Date", string("BiosReleaseDate")),
    (0, "ROM Size", bios_size),
    (0, "BIOS Revision", release("SystemBiosMajorRelease", "SystemBiosMinorRelease")),
    (0, "Firmware Revision", release("EmbeddedControllerFirmwareMajorRelease", "EmbeddedControllerFirmwareMinorRelease")),
    (1, "Manufacturer", string("Manufacturer")),
    (1, "Product Name", string("ProductName")),
    (1, "Version", string("Version")),
    (1, "Serial Number", string("SerialNumber")),
    (1, "SKU Number", string("SKUNumber")),
    (1, "Family", string("Family")),
    (2, "Manufacturer", string("Manufacturer")),
    (2, "Product Name", string("ProductName")),
    (2, "Version", string("Version")),
    (2, "Serial Number", string("SerialNumber")),
    (2, "Asset Tag", string("AssetTag")),
    (2, "Location In Chassis", string("LocationInChassis")),
    (2, "Chassis Handle", handle("ChassisHandle")),
    (2, "Type", word("Base Board Board Type")),
    (3, "Manufacturer", string("Manufacturer")),
    (3, "Version", string("Version")),
    (3, "Serial Number", string("SerialNumber")),
    (3, "Asset Tag", string("AssetTag")),
    (3, "Type", word("System Enclosure or Chassis Types")),
    (3, "Boot-up State", word("Bootup state System Enclosure or Chassis Status")),
    (3, "Power Supply State", word("Power Supply State System Enclosure or Chassis Status")),
    (3, "Thermal State", word("Thermal state System Enclosure or Chassis Status")),
    (3, "Security Status", word("Security Status System Enclosure or Chassis Security Status")),
    (3, "Height", number("Height", " U", "Unspecified")),
    (3, "Number Of Power Cords", number("NumberofPowerCords", "", "Unspecified")),
    (3, "SKU Number", string("SKUNumber")),
    (4, "Socket Designation", string("SocketDesignation")),
    (4, "Type", word("Processor Type")),
    (4, "Family", word("Processor Family")),
    (4, "Manufacturer", string("ProcessorManufacture")),
    (4, "Version", string("ProcessorVersion")),
    (4, "Voltage", voltage),
    (4, "External Clock", number("ExternalClock", " MHz", "Unknown")),
    (4, "Max Speed", number("MaxSpeed", " MHz", "Unknown")),
    (4, "Current Speed", number("CurrentSpeed", " MHz", "Unknown")),
    (4, "L1 Cache Handle", handle("L1CacheHandle")),
    (4, "L2 Cache Handle", handle("L2CacheHandle")),
    (4, "L3 Cache Handle", handle("L3CacheHandle")),
    (4, "Serial Number", string("SerialNumber")),
    (4, "Asset Tag", string("AssetTag")),
    (4, "Part Number", string("PartNumber")),
    (4, "Core Count", number("CoreCount")),
    (4, "Core Enabled", number("EnabledCoreCount")),
    (4, "Thread Count", number("ThreadCount")),
    (7, "Socket Designation", string("SocketDesignation")),
    (7, "Error Correction Type", word("Cache Error Correcting Type")),
    (7, "System Type", word("Cache System Cache Type")),
    (7, "Associativity", word("Cache Associativity")),
    (8, "Internal Reference Designator", string("InternalReferenceDesignator")),
    (8, "External Reference Designator", string("ExternalReferenceDesignator")),
    (8, "Internal Connector Type", word("Internal Port Connector Type")),
    (8, "External Connector Type", word("External Port Connector Type")),
    (8, "Port Type", word("Port Type")),
    (9, "Designation", string("SlotDesignation")),
    (9, "Type", word("System Slot Type"), lambda text: re.sub(r"^x\d+ ", "", text)),
    (9, "Current Usage", word("System Slot Current Usage")),
    (9, "Length", word("System Slot Length")),
    (13, "Currently Installed Language", string("CurrentLanguages")),
    (13, "Installable Languages", number("InstallableLanguages")),
    (14, "Name", string("GroupName")),
    (15, "Change Token", lambda o: f"0x{int(o.fields['LogChangeToken'], 16):08X}" if "LogChangeToken" in o.fields else None),
    (15, "Header Start Offset", lambda o: f"0x{int(o.fields['LogHeaderStartOffset'], 16):04X}" if "LogHeaderStartOffset" in o.fields else None),
    (15, "Data Start Offset", lambda o: f"0x{int(o.fields['LogDataStartOffset'], 16):04X}" if "LogDataStartOffset" in o.fields else None),
    (15, "Area Length", lambda o: f"{int(o.fields['LogAreaLength'], 16)} bytes" if "LogAreaLength" in o.fields else None),
    (16, "Location", word("Physical Memory Array Location")),
    (16, "Use", word("Physical Memory Array Use")),
    (16, "Error Correction Type", word("Physical Memory Array Error Correction Types")),
    (16, "Maximum Capacity", capacity),
    (16, "Number Of Devices", lambda o: str(int(o.fields["NumberOfMemoryDevices"], 16)) if "NumberOfMemoryDevices" in o.fields else None),
    (17, "Array Handle", handle("MemoryArrayHandle")),
    (17, "Total Width", number("TotalWidth", " bits")),
    (17, "Data Width", number("DataWidth", " bits")),
    (17, "Size", memory_size),
    (17, "Form Factor", word("Memory Device - Form Factor")),
    (17, "Locator", string("DeviceLocator")),
    (17, "Bank Locator", string("BankLocator")),
    (17, "Type", word("Memory Device - Type")),
    (17, "Speed", lambda o: f"{int(o.fields['Speed'], 16)} MT/s" if o.fields.get("Speed") not in (None, "0x0") else None),
    (17, "Manufacturer", string("Manufacturer")),
    (17, "Serial Number", string("SerialNumber")),
    (17, "Asset Tag", string("AssetTag")),
    (17, "Part Number", string("PartNumber")),
    (17, "Configured Memory Speed", number("ConfiguredMemoryClockSpeed", " MT/s")),
    (17, "Minimum Voltage", millivolts("MinimumVoltage")),
    (17, "Maximum Voltage", millivolts("MaximumVoltage")),
    (17, "Configured Voltage", millivolts("ConfiguredVoltage")),
    (18, "Type", word("32-bit Memory Error Information - Type")),
    (19, "Physical Array Handle", handle("MemoryArrayHandle")),
    (19, "Partition Width", lambda o: str(int(o.fields["PartitionWidth"], 16)) if "PartitionWidth" in o.fields else None),
    (20, "Physical Device Handle", handle("MemoryDeviceHandle")),
    (20, "Memory Array Mapped Address Handle", handle("MemoryArrayMappedAddressHandle")),
    (21, "Type", word("Pointing Device - Type")),
    (21, "Interface", word("Pointing Device - Interface")),
    (21, "Buttons", number("NumberOfButtons")),
    (22, "Location", string("Location")),
    (22, "Manufacturer", string("Manufacturer")),
    (22, "Name", string("DeviceName")),
    (22, "SBDS Version", string("SBDSVersionNumber")),
    (22, "SBDS Chemistry", string("SBDSDeviceChemistry")),
    (22, "Design Voltage", lambda o: f"{int(o.fields['DesignVoltage'], 16)} mV" if "DesignVoltage" in o.fields else None),
    (22, "SBDS Serial Number", lambda o: f"{int(o.fields['SBDSSerialNumber'], 16):04X}" if "SBDSSerialNumber" in o.fields else None),
    (23, "Reset Count", lambda o: str(int(o.fields["ResetCount"], 16)) if "ResetCount" in o.fields else None),
    (23, "Reset Limit", lambda o: str(int(o.fields["ResetLimit"], 16)) if "ResetLimit" in o.fields else None),
    (23, "Timer Interval", lambda o: f"{int(o.fields['TimerInterval'], 16)} min" if "TimerInterval" in o.fields else None),
    (23, "Timeout", lambda o: f"{int(o.fields['Timeout'], 16)} min" if "Timeout" in o.fields else None),
    (24, "Power-On Password Status", string("Power-on Password Status")),
    (24, "Keyboard Password Status", string("Keyboard Password Status")),
    (24, "Administrator Password Status", string("Administrator Password Status")),
    (24, "Front Panel Reset Status", string("Front Panel Reset Status")),
    (26, "Description", string("Description")),
    (26, "Location", word("Voltage Probe - Location")),
    (26, "Status", word("Voltage Probe - Status")),
    (27, "Temperature Probe Handle", handle("TemperatureProbeHandle")),
    (27, "Type", word("Cooling Device - Type")),
    (27, "Status", word("Cooling Device - Status")),
    (27, "Cooling Unit Group", lambda o: str(int(o.fields["CoolingUnitGroup"], 16)) if "CoolingUnitGroup" in o.fields else None),
    (27, "Nominal Speed", lambda o: f"{int(o.fields['NominalSpeed'], 16)} rpm" if "NominalSpeed" in o.fields else None),
    (27, "Description", string("Description")),
    (28, "Description", string("Description")),
    (28, "Status", word("Temperature Probe - Status")),
    (28, "Location", word("Voltage Probe - Location")),
    (29, "Description", string("Description")),
    (29, "Status", word("Electrical Current Probe - Status")),
    (29, "Location", word("Electrical Current Probe - Location")),
    (30, "Manufacturer Name", string("ManufacturerName")),
    (32, "Status", word("System Boot Status")),
    (33, "Type", word("32-bit Memory Error Information - Type")),
    (34, "Description", string("Description")),
    (34, "Type", word("Management Device Type")),
    (34, "Address", lambda o: f"0x{int(o.fields['Address'], 16):08X}" if "Address" in o.fields else None),
    (34, "Address Type", word("Management Device - Address Type")),
    (35, "Description", string("Description")),
    (35, "Management Device Handle", handle("ManagementDeviceHandle")),
    (35, "Component Handle", handle("ComponentHandle")),
    (35, "Threshold Handle", handle("ThresholdHandle")),
    (36, "Lower Non-critical Threshold", lambda o: str(int(o.fields["LowerThresholdNonCritical"], 16)) if "LowerThresholdNonCritical" in o.fields else None),
    (36, "Upper Non-recoverable Threshold", lambda o: str(int(o.fields["UpperThresholdNonRecoverable"], 16)) if "UpperThresholdNonRecoverable" in o.fields else None),
    (37, "Type", word("Memory Channel Type")),
    (37, "Maximal Load", lambda o: str(int(o.fields["MaximumChannelLoad"], 16)) if "MaximumChannelLoad" in o.fields else None),
    (37, "Devices", lambda o: str(int(o.fields["MemoryDeviceCount"], 16)) if "MemoryDeviceCount" in o.fields else None),
    (38, "Interface Type", word("BMC Interface Type")),
    (39, "Location", string("Location")),
    (39, "Name", string("DeviceName")),
    (39, "Manufacturer", string("Manufacturer")),
    (39, "Serial Number", string("SerialNumber")),
    (39, "Asset Tag", string("AssetTagNumber")),
    (39, "Model Part Number", string("ModelPartNumber")),
    (39, "Revision", string("RevisionLevel")),
    (39, "Max Power Capacity", lambda o: f"{int(o.fields['MaxPowerCapacity'], 16)} W" if "MaxPowerCapacity" in o.fields else None),
    (39, "Type", lambda o: next((l[len("Type - "):].strip() for l in o.lines if l.startswith("Type - ")), None)),
    (39, "Input Voltage Range Switching", lambda o: next((l.split("-", 1)[1].strip() for l in o.lines if l.startswith("Input Voltage Range Switching - ")), None)),
    (39, "Input Voltage Probe Handle", handle("InputVoltageProbeHandle")),
    (39, "Cooling Device Handle", handle("CoolingDeviceHandle")),
    (39, "Input Current Probe Handle", handle("InputCurrentProbeHandle")),
    (40, "Referenced Handle", lambda o: hex_handle(o.fields["Referenced Handle"]) if "Referenced Handle" in o.fields else None),
    (40, "Referenced Offset", lambda o: f"0x{int(o.fields['Referenced Offset'], 16):02X}" if "Referenced Offset" in o.fields else None),
    (40, "String", string("String")),
    (41, "Reference Designation", string("ReferenceDesignation")),
    (41, "Type", word("Onboard Device Type")),
    (41, "Type Instance", lambda o: str(int(o.fields["DeviceTypeInstance"], 16)) if "DeviceTypeInstance" in o.fields else None),
    (43, "Description", string("Description")),
]

LIST_RULES = [
    (0, "Characteristics", ["BIOS Characteristics", "BIOS Characteristics Extension Byte1",
                            "BIOS Characteristics Extension Byte2"], CHARACTERISTICS),
    (2, "Features", ["Base Board Feature Flags"], BOARD_FEATURES),
    (4, "Characteristics", ["Processor Characteristics"], PROCESSOR_CHARACTERISTICS),
]

# Differences with a known reason, by (type, dmidecode field, dmidecode value): the wakeup
# table's last row stands at 7 where the reference has PCI PME#.
EXPLAINED = {(1, "Wake-up Type", "PCI PME#")}


def ours_listed(record, sections, table):
    items = []
    for section in sections:
        for line in record.sections.get(section, []):
            items += words(line)
    # Processor characteristics stand on their caption's own line.
    for line in record.lines:
        for section in sections:
            if line.startswith(section + ":") and line.split(":", 1)[1].strip():
                items += words(line.split(":", 1)[1])
    return sorted(table[item] for item in items if item in table)


def compare(ours, theirs):
    differences, compared = [], 0
    for handle_number, their in sorted(theirs.items()):
        our = ours.get(handle_number)
        if our is None:
            differences.append(f"handle 0x{handle_number:04X}: not shown by smbiosview")
            continue
        if our.type != their.type:
            differences.append(f"handle 0x{handle_number:04X}: type {our.type}, dmidecode {their.type}")
            continue
        if their.type == 1 and "Wake-up Type" in their.fields:
            compared += 1
            expected = their.fields["Wake-up Type"]
            got = same(our.fields.get("System Wakeup Type", ""))
            if got != expected and (1, "Wake-up Type", expected) not in EXPLAINED:
                differences.append(f"handle 0x{handle_number:04X} Wake-up Type: smbiosview {got!r}, dmidecode {expected!r}")
        for kind, field, ours_value, *theirs_part in RULES:
            if kind != their.type or field not in their.fields:
                continue
            value = ours_value(our)
            if value is None:
                continue
            compared += 1
            expected = theirs_part[0](their.fields[field]) if theirs_part else their.fields[field]
            if value != expected:
                differences.append(f"handle 0x{handle_number:04X} type {kind} {field}: smbiosview {value!r}, "
                                   f"dmidecode {their.fields[field]!r}")
        for kind, field, sections, table in LIST_RULES:
            if kind != their.type or field not in their.sections:
                continue
            compared += 1
            mine = ours_listed(our, sections, table)
            peer = sorted(item for item in their.sections[field] if item in table.values())
            if mine != peer:
                differences.append(f"handle 0x{handle_number:04X} type {kind} {field}: smbiosview {mine}, dmidecode {peer}")
    return differences, compared


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8", errors="replace") as f:
        ours = smbiosview_structures(f.read().splitlines())
    peer = subprocess.run(["dmidecode", "--from-dump", sys.argv[2]], capture_output=True, text=True, check=True)
    theirs = dmidecode_structures(peer.stdout.splitlines())
    differences, compared = compare(ours, theirs)
    for line in differences:
        print(line)
    print(f"compared {compared}")
    sys.exit(1 if differences else 0)


if __name__ == "__main__":
    main()
