#!/usr/bin/perl
# Prints every record of a DBF as Perl's XBase module reads it, one line per
# record: the deletion mark ("*" or " ") and then each C, N, D and M field,
# separated by tabs. Values are canonical so that other readers' output can be
# compared byte for byte: character values without trailing blanks, numbers
# as %.15g, dates as YYYYMMDD, empty values as nothing; backslash, tab, CR, LF
# and other control bytes escaped (\\ \t \r \n \xHH).
# Usage: xbase_rows.pl FILE.dbf
use strict;
use warnings;
use XBase;

sub esc {
    my ($s) = @_;
    $s =~ s/\\/\\\\/g;
    $s =~ s/\t/\\t/g;
    $s =~ s/\r/\\r/g;
    $s =~ s/\n/\\n/g;
    $s =~ s/([\x00-\x1f\x7f])/sprintf("\\x%02X", ord($1))/ge;
    return $s;
}

my $file = shift or die "usage: $0 FILE.dbf\n";
my $t = XBase->new(name => $file) or die XBase->errstr;
my @types = $t->field_types;
binmode STDOUT;
for my $i (0 .. $t->last_record) {
    my ($deleted, @values) = $t->get_record($i);
    die $t->errstr unless defined $deleted;
    my @out = ($deleted ? '*' : ' ');
    for my $f (0 .. $#types) {
        my $type = $types[$f];
        next unless $type =~ /^[CNFDM]$/;
        my $v = $values[$f];
        if (!defined $v) { $v = ''; }
        elsif ($type eq 'C') { $v =~ s/ +$//; }
        elsif ($type eq 'N' || $type eq 'F') { $v = sprintf('%.15g', $v); }
        push @out, esc($v);
    }
    print join("\t", @out), "\n";
}
