#include "config.h"

namespace gateway {

const char* familyName(DeviceFamily family)
{
    switch (family) {
    case DeviceFamily::Vorn: return "vorn";
    case DeviceFamily::Zelt: return "zelt";
    case DeviceFamily::Modbus: return "modbus";
    }
    return "?";
}

const char* dataTypeName(DataType type)
{
    switch (type) {
    case DataType::Bool: return "bool";
    case DataType::Int16: return "int16";
    case DataType::UInt16: return "uint16";
    case DataType::Int32: return "int32";
    case DataType::UInt32: return "uint32";
    case DataType::Float: return "float";
    }
    return "?";
}

bool isBitType(DataType type) { return type == DataType::Bool; }

int registersOf(DataType type)
{
    switch (type) {
    case DataType::Bool: return 0;
    case DataType::Int16:
    case DataType::UInt16: return 1;
    default: return 2;
    }
}

} // namespace gateway
