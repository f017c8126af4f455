#pragma once
// JSON values, reader and writer.
