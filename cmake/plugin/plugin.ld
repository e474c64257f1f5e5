/* The layout of a plug-in DLL: GNU ld's own for PE images, with the read-only data, the export
   table and the import tables in the code section rather than each in a section of its own, so
   that a small DLL has three sections (code, zero-initialised variables, relocations; resources
   beside them when it has any) instead of six, each rounded up to 512 bytes in the file but the
   variables, which take none. Nothing here runs start-up code, so the lists of constructors and
   destructors, the C runtime's and the TLS sections are left out. ld enters the export and
   import directories in the header only for sections named .edata and .idata: the symbols
   __wyc_exports_* and __wyc_imports_* mark the tables here, and pe-finish.pl --map enters them
   from the link map and keeps the code section read-only (the loader unprotects the import
   address table while it binds the imports, wherever the table lies). */
OUTPUT_FORMAT(pei-i386)
SECTIONS
{
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .text __image_base__ + (__section_alignment__ < 0x1000 ? . : __section_alignment__) :
  {
    /* First: ld writes the export table's addresses as if it began its output section. */
    __wyc_exports_start__ = .;
    *(.edata)
    __wyc_exports_end__ = .;
    *(.text)
    *(SORT(.text$*))
    *(.text.*)
    *(.rdata)
    *(SORT(.rdata$*))
    . = ALIGN(4);
    __rt_psrelocs_start = .;
    KEEP (*(.rdata_runtime_pseudo_reloc))
    __rt_psrelocs_end = .;
    . = ALIGN(4);
    /* The import descriptors end with one of zeros; the lookup and address tables follow. */
    __wyc_imports_start__ = .;
    KEEP (SORT(*)(.idata$2))
    KEEP (SORT(*)(.idata$3))
    LONG (0); LONG (0); LONG (0); LONG (0); LONG (0);
    __wyc_imports_end__ = .;
    KEEP (SORT(*)(.idata$4))
    __IAT_start__ = .;
    KEEP (SORT(*)(.idata$5))
    __IAT_end__ = .;
    KEEP (SORT(*)(.idata$6))
    KEEP (SORT(*)(.idata$7))
  }
  __rt_psrelocs_size = __rt_psrelocs_end - __rt_psrelocs_start;
  .data BLOCK(__section_alignment__) :
  {
    *(.data)
    *(.data2)
    *(SORT(.data$*))
  }
  .bss BLOCK(__section_alignment__) :
  {
    *(.bss)
    *(COMMON)
  }
  /DISCARD/ :
  {
    *(.debug$S)
    *(.debug$T)
    *(.debug$F)
    *(.drectve)
    *(.note.GNU-stack)
    *(.gnu.lto_*)
  }
  .rsrc BLOCK(__section_alignment__) : SUBALIGN(4)
  {
    KEEP (*(.rsrc))
    KEEP (*(.rsrc$*))
  }
  .reloc BLOCK(__section_alignment__) :
  {
    *(.reloc)
  }
}
