#!/usr/bin/perl
# The last step of linking a Windows image the project ships (a plug-in DLL, the host): marks
# the resource section read-only and recomputes the header's checksum. GNU ld always makes
# .rsrc writable, though nothing ever writes to resources in memory.
#   pe-finish.pl <image>...
use strict;
use warnings;

my $kMemWrite = 0x80000000;

sub fail { die "pe-finish: $_[0]\n" }

# The PE checksum: the file's 16-bit words summed with end-around carry, the checksum field
# itself left out, plus the file's length.
sub checksum {
  my ($bytes, $field) = @_;
  my $copy = $bytes;
  substr($copy, $field, 4) = "\0\0\0\0";
  $copy .= "\0" if length($copy) % 2;
  my $sum = 0;
  $sum += $_ for unpack('v*', $copy);
  $sum = ($sum & 0xFFFF) + ($sum >> 16) while $sum >> 16;
  return $sum + length($bytes);
}

for my $path (@ARGV) {
  open(my $in, '<:raw', $path) or fail("cannot read $path: $!");
  my $bytes = do { local $/; <$in> };
  close($in);
  fail("$path: no MZ header") unless length($bytes) >= 64 && substr($bytes, 0, 2) eq 'MZ';
  my $pe = unpack('V', substr($bytes, 0x3C, 4));
  fail("$path: no PE signature") unless substr($bytes, $pe, 4) eq "PE\0\0";
  my $coff = $pe + 4;
  my ($sections, $optionalSize) = (unpack('v', substr($bytes, $coff + 2, 2)),
                                   unpack('v', substr($bytes, $coff + 16, 2)));
  my $optional = $coff + 20;
  fail("$path: not a 32-bit image") unless unpack('v', substr($bytes, $optional, 2)) == 0x10B;
  for my $i (0 .. $sections - 1) {
    my $header = $optional + $optionalSize + 40 * $i;
    my $name = unpack('Z8', substr($bytes, $header, 8));
    next unless $name eq '.rsrc';
    my $flags = unpack('V', substr($bytes, $header + 36, 4));
    substr($bytes, $header + 36, 4) = pack('V', $flags & ~$kMemWrite);
  }
  my $field = $optional + 64;
  substr($bytes, $field, 4) = pack('V', checksum($bytes, $field));
  open(my $out, '>:raw', $path) or fail("cannot write $path: $!");
  print $out $bytes or fail("cannot write $path: $!");
  close($out) or fail("cannot write $path: $!");
}
