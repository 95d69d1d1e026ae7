#!/usr/bin/perl
# Seeks each key of a list in one CDX tag with Perl's XBase::Index and prints
# the microseconds per seek and how many seeks missed their record number.
# Usage: table_seek_perl.pl FILE.cdx TAG KEYS [PASSES]  (KEYS: "key<TAB>recno" lines)
# The index is opened once and the key list seeked PASSES times (default 1).
use strict;
use warnings;
use Time::HiRes qw(time);
use XBase::Index;

my ($cdx, $tag, $keys_file, $passes) = @ARGV;
$passes ||= 1;
die "usage: $0 FILE.cdx TAG KEYS\n" unless defined $keys_file;
open my $in, '<', $keys_file or die "$keys_file: $!\n";
my @keys = map { chomp; [split /\t/] } <$in>;
my $index = XBase::Index->new($cdx, tag => $tag, type => 'C') or die XBase::Index->errstr;
my $missed = 0;
my $start = time;
for my $pass (1 .. $passes) {
    for my $k (@keys) {
        $index->prepare_select_eq($k->[0]) or die $index->errstr;
        my ($key, $recno) = $index->fetch;
        $missed++ unless defined $recno && $recno == $k->[1];
    }
}
my $elapsed = time - $start;
printf "%.3f %d\n", $elapsed / (@keys * $passes) * 1e6, $missed;
